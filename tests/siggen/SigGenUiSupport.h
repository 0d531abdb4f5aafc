#pragma once

// The desktop program in its windows (offscreen) with the virtual instrument
// behind its link: started as a user starts it, then driven through the
// menus and the windows' controls by object name.

#include "app/SimDesktopSupport.h"

#include "core/CalibrationWindowNames.h"
#include "siggen/ui/ServiceWindows.h"

namespace vesk::test {

class SigGenUiFixture : public SimDesktopFixture {
protected:
    void SetUp() override {
        SimDesktopFixture::SetUp();
        desktop->services().RegisterModal(kCalibration, [] {});
    }
    QWidget* Window(const char* name) { return host.Window(name); }
};

} // namespace vesk::test
