#pragma once

// The signal generator and service windows gathered for the desktop: created
// once, hidden, owned by the main window; ConnectSigGenWindows registers each
// with the program's named windows, its show command and the colour scheme.

#include "siggen/ui/ServiceWindows.h"

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vesk {

struct Session;

class SigGenDesktop : public QObject {
    Q_OBJECT

public:
    struct Entry {
        std::string name;
        SigGenWindow* window;
        bool modal;
        std::function<void()> show; // runs the window's Load on its first showing
    };

    // `owner` (the main window) parents the windows and this object.
    SigGenDesktop(Session& session, QWidget* owner);
    const std::vector<Entry>& Entries() const { return entries_; }
    SigGenWindow* Window(const std::string& name) const;

private:
    void Add(SigGenWindow* window, bool modal, std::function<void()> load);

    Session& session_;
    std::vector<Entry> entries_;
};

// Registers every window: `host` finds it by name (RegisterWindow),
// `services` shows it (RegisterModal / RegisterModeless), `scheme` paints it
// (Register). A template so that this library needs none of theirs.
template <class Services, class DesktopHostT, class SchemeT>
SigGenDesktop* ConnectSigGenWindows(Session& session, Services& services, DesktopHostT& host,
                                    SchemeT& scheme, QWidget* owner) {
    auto* desk = new SigGenDesktop(session, owner);
    for (const SigGenDesktop::Entry& e : desk->Entries()) {
        QWidget* w = e.window;
        host.RegisterWindow(e.name, w);
        scheme.Register(e.name, [w] { return w; });
        if (e.modal)
            services.RegisterModal(e.name, e.show);
        else
            services.RegisterModeless(e.name, e.show);
    }
    return desk;
}

} // namespace vesk
