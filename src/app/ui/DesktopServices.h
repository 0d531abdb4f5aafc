#pragma once

#include "app/InstrumentServices.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vesk {

class DesktopHost;
class GraphDesktop;

// The desktop's services: the instrument and the loops of InstrumentServices,
// plus the graph, the desktop shell, the screen, Qt's file dialogs and the
// windows of the other subsystems, which they register here by name.
class DesktopServices : public InstrumentServices {
public:
    DesktopServices(Session& session, DesktopHost& host);
    ~DesktopServices() override;

    // How a window of another subsystem is shown; modal ones return when closed.
    void RegisterModal(const std::string& window, std::function<void()> show);
    void RegisterModeless(const std::string& window, std::function<void()> show);
    // What a menu item of another subsystem runs.
    void RegisterMenuCommand(const std::string& item, std::function<void()> run);
    // Whether a window is registered so, for the check against its row.
    bool ShowsModal(const std::string& window) const { return modal_.count(window) != 0; }
    bool ShowsModeless(const std::string& window) const { return modeless_.count(window) != 0; }
    // The windows registered either way, for the check that each has a row.
    std::vector<std::string> WindowNames() const;

    // The calibration window's button states after a calibration was loaded.
    std::function<void()> OnSetCalButtons;
    void SetCalButtons() override {
        if (OnSetCalButtons) OnSetCalButtons();
    }

    // The limit window's LimitsReLoad, the marker window's load routine and
    // the display dialog's RestoreDisplay run what their subsystem registered
    // under those names as menu commands.
    void LimitsReLoad() override { MenuCommand("LimitsReLoad"); }
    void MarkersSetLoad() override { MenuCommand("MarkersSetLoad"); }
    void RestoreDisplay() override { MenuCommand("RestoreDisplay"); }

    void ShowModal(const std::string& window) override;
    void ShowModeless(const std::string& window) override;
    void MenuCommand(const std::string& item) override;

    // The graph: its redraw and marker records work on the session whether or
    // not a picture is attached; the colour scheme needs the graph's windows.
    void RedrawGraphs(bool keepMarkers) override;
    void ResetMarkerTraces() override;
    void SaveMarkerPoints() override;
    void UpdateActiveChannelLabels() override;
    void InPlaceEditStep() override;
    void SetDefaultScheme() override;
    // The graph's windows and commands on the desktop; null detaches them.
    void AttachGraph(GraphDesktop* graph) { graph_ = graph; }

    void ShellOpen(const std::string& path) override;
    void ScreenSizeTwips(double& width, double& height) override;
    double ScreenPixelRatio() override;
    double FontScale() override;
    void SetBusyPointer(bool busy) override;
    std::string OpenFileDialog(const std::string& filter, int filterIndex,
                               const std::string& initialDir) override;
    std::string SaveFileDialog(const std::string& filter, int filterIndex,
                               const std::string& initialDir) override;

    // The program folder (its Demo folder holds the demonstrations); "" is
    // the folder of the running program.
    void SetProgramFolder(std::string folder) { programFolder_ = std::move(folder); }
    std::string ProgramFolder() override;

private:
    DesktopHost& desktop_;
    std::map<std::string, std::function<void()>> modal_, modeless_, menu_;
    GraphDesktop* graph_ = nullptr;
    std::string programFolder_;
    bool busy_ = false;
};

} // namespace vesk
