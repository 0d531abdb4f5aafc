#pragma once

#include <QApplication>

namespace vesk::test {

// One application for the whole run, offscreen unless the environment says
// otherwise. It is never destroyed: tearing Qt down from static destructors
// at exit races Qt's own clean-up, and the input devices that test events
// create must not outlive it.
inline QApplication& App() {
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "vesk_test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace vesk::test
