/*
 * Creates each signal generator and service window once, hidden and parented to the owner, and
 * records a show command for it under its object name. Add looks the name up in the window table
 * to decide whether the window is modal. The show command runs the window's load procedure only on
 * its first showing, then refreshes it and either runs it with exec or shows and raises it. Window
 * finds an entry by name and returns null for an unknown name.
 */
#include "siggen/ui/SigGenDesktop.h"

#include "core/WindowTable.h"
#include "service/Diagnostics.h"
#include "service/HardwareInfo.h"
#include "session/Session.h"
#include "siggen/SigGen.h"
#include "siggen/SigGenState.h"
#include "siggen/SigGenUtility.h"
#include "siggen/ui/FreqGen2Window.h"

namespace vesk {

SigGenDesktop::SigGenDesktop(Session& session, QWidget* owner) : QObject(owner), session_(session) {
    Session& s = session_;
    Add(new FreqGenWindow(s, owner), [&s] { FreqGen_Load(s, s.sigGen.FreqGen); });
    Add(new HardwareInfoWindow(s, owner), [&s] { HardwareInfo_Refresh(s); });
    Add(new DiagnosticsTestsWindow(s, owner),
        [&s] { DiagnosticsTests_Load(s, s.sigGen.DiagnosticsTests); });
    // The EEPROM windows have no load step; show skips an empty function.
    Add(new EepromBkWindow(s, owner), {});
    Add(new EepromRestWindow(s, owner), {});
    Add(new FreqGen2Window(s, owner), [&s] { FreqGen2_Load(s, s.sigGen.FreqGen2); });
}

void SigGenDesktop::Add(SigGenWindow* window, std::function<void()> load) {
    const std::string name = window->objectName().toStdString();
    const WindowRow* row = FindWindowRow(name);
    // A name with no table row gives a modeless window.
    const bool modal = row && row->modal;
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
    entries_.push_back({name, window, show});
}

SigGenWindow* SigGenDesktop::Window(const std::string& name) const {
    for (const Entry& e : entries_)
        if (e.name == name) return e.window;
    return nullptr;
}

} // namespace vesk
