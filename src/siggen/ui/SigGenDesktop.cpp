#include "siggen/ui/SigGenDesktop.h"

#include "session/Session.h"
#include "siggen/Diagnostics.h"
#include "siggen/HardwareInfo.h"
#include "siggen/SigGen.h"
#include "siggen/SigGenState.h"
#include "siggen/SigGenUtility.h"
#include "siggen/ui/FreqGen2Window.h"

namespace vesk {

SigGenDesktop::SigGenDesktop(Session& session, QWidget* owner) : QObject(owner), session_(session) {
    Session& s = session_;
    Add(new FreqGenWindow(s, owner), true, [&s] { FreqGen_Load(s, s.sigGen.FreqGen); });
    Add(new HardwareInfoWindow(s, owner), false, [&s] { HardwareInfo_Refresh(s); });
    Add(new DiagnosticsTestsWindow(s, owner), true,
        [&s] { DiagnosticsTests_Load(s, s.sigGen.DiagnosticsTests); });
    Add(new EepromBkWindow(s, owner), true, {});
    Add(new EepromRestWindow(s, owner), true, {});
    Add(new FreqGen2Window(s, owner), true, [&s] { FreqGen2_Load(s, s.sigGen.FreqGen2); });
}

void SigGenDesktop::Add(SigGenWindow* window, bool modal, std::function<void()> load) {
    window->setModal(modal);
    window->hide();
    auto show = [window, modal, load] {
        // Loaded once, on the first showing; afterwards only shown again.
        if (!window->Loaded()) {
            window->SetLoaded();
            if (load) load();
        }
        window->Refresh();
        if (modal) {
            window->exec();
            return;
        }
        window->show();
        window->raise();
    };
    entries_.push_back({window->objectName().toStdString(), window, modal, show});
}

SigGenWindow* SigGenDesktop::Window(const std::string& name) const {
    for (const Entry& e : entries_)
        if (e.name == name) return e.window;
    return nullptr;
}

} // namespace vesk
