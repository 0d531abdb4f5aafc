#pragma once

// What a window's handler does around the procedure one of its controls runs.

#include "core/Host.h"

#include <functional>

namespace vesk {

// A base of the windows whose controls run procedures on the session (beside
// their widget base, which comes first): Run runs the procedure, then shows
// what it changed, in this window (its Refresh) and then in the other open
// windows (Host::RefreshWindows), whose records it may have changed too.
class ProcedureRunner {
public:
    virtual ~ProcedureRunner() = default;
    ProcedureRunner(const ProcedureRunner&) = delete;
    ProcedureRunner& operator=(const ProcedureRunner&) = delete;

    // Shows the window's record.
    virtual void Refresh() = 0;

protected:
    explicit ProcedureRunner(Host& host) : host_(host) {}

    void Run(const std::function<void()>& procedure) {
        procedure();
        Refresh();
        host_.RefreshWindows();
        AfterOtherWindows();
    }
    // What a window shows once the other windows have theirs; nothing unless
    // it says.
    virtual void AfterOtherWindows() {}

private:
    Host& host_;
};

} // namespace vesk
