#pragma once

#include <QApplication>

namespace vesk {

class Host;

// The desktop program's application object. Every event a window handles
// (a click on a button or a menu item, a key, a timer) runs inside one guard:
// a run-time error raised by its handler is shown in a message box, with the
// handler's window title as caption and the error's description as text, and
// the program runs on. Without the guard such an error would end the program
// and lose what the user had not saved.
class DesktopApplication : public QApplication {
public:
    DesktopApplication(int& argc, char** argv);

    // The host whose message box shows the errors; none writes them to the
    // log only.
    void ShowErrorsThrough(Host* host) { host_ = host; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void ShowError(QObject* receiver, const std::string& description);

    Host* host_ = nullptr;
};

} // namespace vesk
