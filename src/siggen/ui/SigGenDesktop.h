#pragma once

// The signal generator and service windows gathered for the desktop: created
// once, hidden, owned by the main window, each with its show command, modal
// when its row (core/WindowTable.cpp) says.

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
        std::function<void()> show; // runs the window's Load on its first showing
    };

    // `owner` (the main window) parents the windows and this object.
    SigGenDesktop(Session& session, QWidget* owner);
    const std::vector<Entry>& Entries() const { return entries_; }
    SigGenWindow* Window(const std::string& name) const;

private:
    void Add(SigGenWindow* window, std::function<void()> load);

    Session& session_;
    std::vector<Entry> entries_;
};

} // namespace vesk
