// Composition root of the desktop program: owns the clock, the USB bridge
// driver, the host and the program, and runs the main window's start-up.
#include "app/ui/DesktopApplication.h"
#include "app/ui/DesktopHost.h"
#include "app/ui/DesktopProgram.h"
#include "core/Clock.h"
#include "instrument/ftdi/FtdiDriver.h"

#include <csignal>

int main(int argc, char** argv) {
    // Under a file-size limit (ulimit -f) a write that crosses it then fails
    // with EFBIG, which the saves and the logs report, instead of ending the
    // program with SIGXFSZ. The saves check the limit before they write; the
    // logs, appended to, cannot.
    std::signal(SIGXFSZ, SIG_IGN);
    vesk::DesktopApplication app(argc, argv);
    QApplication::setApplicationName("VeskVNA2");

    vesk::SteadyClock clock;
    // The USB bridge the instrument link opens the analyser through; it keeps
    // its read time-outs on the program clock.
    vesk::FtdiDriver usbDriver(clock);
    vesk::DesktopHost host;
    // A run-time error of a window's handler is told in the host's box.
    app.ShowErrorsThrough(&host);
    vesk::DesktopProgram program(host, clock, &usbDriver);

    program.Start();
    // Abort in the instrument search, or a failed start-up, ends here.
    if (host.Ending()) return 0;
    return QApplication::exec();
}
