#include "app/ui/DesktopProgram.h"

#include "app/RunControl.h"
#include "app/Wiring.h"
#include "app/ui/DesktopHost.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/Form1.h"
#include "app/ui/MessageWindows.h"

#include "core/Session.h"
#include "instrument/Demo.h"

namespace vesk {

DesktopProgram::DesktopProgram(DesktopHost& host, Clock& clock, FtDriver* driver)
    : host_(host), session_(std::make_unique<Session>(host, clock)) {
    Session& s = *session_;
    demo_ = std::make_unique<DemoEmulator>(s);
    s.usbLink.driver = driver;
    s.usbLink.demo = demo_.get();
    services_ = std::make_unique<DesktopServices>(s, host);
    ConnectMainWindow(s, *services_);
    form_ = std::make_unique<Form1>(s, *services_, host);
    QWidget* owner = form_.get();
    struct Message {
        const char* name;
        const char* caption;
    };
    for (const Message& m :
         {Message{kUpdatingWindow, "Enhancement Update"},
          Message{kUpdating2Window, "Enhancement Updating"},
          Message{kShuttingDownWindow, "Closing"},
          Message{"Stopping the current sweep - please wait", "Sweep Stopping"}}) {
        auto* w = new MessageWindow(m.name, m.caption, m.name, owner);
        host.RegisterWindow(m.name, w);
    }
    host.RegisterWindow(kEepromDataWindow, new EepromDataWindow(owner));
}

DesktopProgram::~DesktopProgram() = default;

StartUpResult DesktopProgram::Start() {
    const StartUpResult result = Form_Load(*session_, *services_);
    if (!host_.Ending()) form_->Sync();
    return result;
}

} // namespace vesk
