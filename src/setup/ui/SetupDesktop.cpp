/*
 * Connects the set-up windows to the rest of the desktop. ConnectSetupWindows first runs the state
 * loads. It then creates a SetupDesktop, owned by the main window, to hold the one SetupContext
 * all six windows keep by reference, and builds the windows as children of the main window. Each
 * window is registered with the host along with an action that opens it and an action that
 * refreshes it. Menu commands, the graph's restore-display input and the instrument's plan-loaded
 * echo are then hooked to procedures, each followed by a Refresh of the window it affects.
 */
#include "setup/ui/SetupDesktop.h"

#include "app/RunControl.h"
#include "app/ui/DesktopHost.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/DesktopWindow.h"
#include "app/ui/Form1.h"
#include "core/SetupWindowNames.h"
#include "graph/ui/GraphDesktop.h"
#include "graph/ui/GraphInput.h"
#include "graph/ui/SchemePainter.h"
#include "instrument/Settings.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/DisplayPara.h"
#include "setup/EnhancePara.h"
#include "setup/LimitsReload.h"
#include "setup/MarkersSet.h"
#include "setup/MemoryPara.h"
#include "setup/NetworkLoader.h"
#include "setup/NewLimitsSet.h"
#include "setup/TdrOpts.h"
#include "setup/ui/DisplayParaWindow.h"
#include "setup/ui/EnhanceParaWindow.h"
#include "setup/ui/MarkersSetWindow.h"
#include "setup/ui/MemoryParaWindow.h"
#include "setup/ui/NewLimitsSetWindow.h"
#include "setup/ui/TdrOptsWindow.h"

#include <QObject>

#include <vector>

namespace vesk {

namespace {

// Holds the windows' context for as long as the main window lives.
class SetupDesktop final : public QObject {
public:
    // The context starts with the session and empty hooks, which the constructor fills with
    // lambdas reaching the main window, the session and the desktop services.
    SetupDesktop(Session& s, DesktopServices& services, Form1& form)
        : QObject(&form), context{s, {}, {}, {}} {
        s.instrumentEcho.PlanLoaded = {};
        context.syncMainWindow = [&form] { form.Sync(); };
        context.updateDisplayButtons = [&s] { UpdateDisplayButtons(s); };
        context.shellOpen = [&services](const std::string& path) { services.ShellOpen(path); };
    }
    // The plan hook reaches the enhancement window: not once it is gone.
    ~SetupDesktop() override { context.session.instrumentEcho.PlanLoaded = {}; }

    SetupContext context;
    std::vector<SetupWindow*> windows;
};

// Refreshing before showing makes the window open with the record's current values. raise brings
// it to the front if it was already open.
void Show(SetupWindow* w) {
    w->Refresh();
    w->show();
    w->raise();
}

} // namespace

void ConnectSetupWindows(Session& s, DesktopHost& host, DesktopServices& services,
                         GraphDesktop& graph, Form1& form) {
    // The windows load at start-up, before the default calibration file
    // writes their controls, as if it had been the first to touch them.
    EnhanceParaLoad(s);
    DisplayParaLoad(s);
    MemoryParaLoad(s);
    TdrOptsLoad(s);
    NewLimitsSetLoad(s);

    // The desktop is created only after the loads, so the windows built next read records that are
    // already filled.
    auto* desk = new SetupDesktop(s, services, form);
    SetupContext& context = desk->context;
    auto* display = new DisplayParaWindow(context, &form);
    auto* enhance = new EnhanceParaWindow(context, &form);
    auto* memory = new MemoryParaWindow(context, &form);
    auto* markers = new MarkersSetWindow(context, &form);
    auto* limits = new NewLimitsSetWindow(context, &form);
    auto* tdr = new TdrOptsWindow(context, &form);
    desk->windows = {display, enhance, memory, markers, limits, tdr};

    // Each pair is a window and what its main-window button does to open it. Some pairs reload or
    // recompute the record before the common Show.
    const std::pair<SetupWindow*, std::function<void()>> shows[] = {
        {display,
         [&s, display] {
             DisplayParaLoad(s);
             Show(display);
         }},
        {enhance, [enhance] { Show(enhance); }},
        {memory,
         [&s, memory] {
             // The memory window first takes the math setting in force into its record, so it
             // opens showing that setting.
             ShowMemoryMathInForce(s);
             Show(memory);
         }},
        {markers,
         [&s, markers] {
             // Close discarded the window: building it again runs its load.
             if (!s.windows.MarkersSet.Built) MarkersSetLoad(s);
             Show(markers);
         }},
        {limits, [limits] { Show(limits); }},
        {tdr,
         [&s, tdr] {
             // Opened, it shows the settings in force; shown again while
             // open, it keeps what the user has chosen but not applied.
             if (!tdr->isVisible()) ShowTdrOptsInForce(s);
             Show(tdr);
         }},
    };
    // Windows are registered by the objectName the SetupWindow constructor gave them. In the
    // refresh action only the memory window re-reads the math setting in force before its Refresh.
    for (const auto& [w, show] : shows)
        RegisterDesktopWindow({host, services, graph.Scheme()}, w->objectName().toStdString(), w,
                              show, [&s, w, memory] {
                                  if (w == memory) ShowMemoryMathInForce(s);
                                  w->Refresh();
                              });

    services.RegisterMenuCommand("LimitsReLoad", [&s, &host] {
        LimitsReLoad(s);
        host.RefreshWindows();
    });
    services.RegisterMenuCommand("RestoreDisplay", [&s, display] {
        // Restoring the display reruns the display channel choice with the stored channel option,
        // then redraws the display window.
        DisplayChannel_Click(s, s.windows.DisplayPara.ChannelOption);
        display->Refresh();
    });
    services.RegisterMenuCommand("MarkersSetLoad", [&s, markers] {
        MarkersSetLoad(s);
        markers->Refresh();
    });
    // On the graph's restore-display input, the display record is loaded again before the display
    // is restored with its channel option.
    graph.Input().OnRestoreDisplay = [&s, display] {
        DisplayParaLoad(s);
        RestoreDisplay(s, s.windows.DisplayPara.ChannelOption);
        display->Refresh();
    };
    // A new sweep plan moves the networks to follow it, and then the enhancement window shows the
    // result. The SetupDesktop destructor clears this hook again.
    s.instrumentEcho.PlanLoaded = [&s, enhance] {
        NetworksFollowPlan(s);
        enhance->Refresh();
    };
}

} // namespace vesk
