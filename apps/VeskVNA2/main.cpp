// Composition root of the desktop program: owns the clock, the host and the
// session, the USB bridge driver, and shows the main window.
#include "core/Clock.h"
#include "instrument/ftdi/FtdiDriver.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("VeskVNA2");

    vesk::SteadyClock clock;
    // The USB bridge the instrument link opens the analyser through; it keeps
    // its read time-outs on the program clock.
    vesk::FtdiDriver usbDriver(clock);

    QMainWindow window;
    window.setObjectName("Form1");
    window.setWindowTitle("VeskVNA2");
    window.resize(1024, 768);
    window.show();
    return QApplication::exec();
}
