#pragma once

// What the main window's procedures use of the other subsystems: the
// instrument link and its settings commands, the sweep loops, the graph, the
// calibration and set-up windows and the desktop shell. The composition root
// connects the real ones; every operation left unconnected does nothing (or
// answers as an idle instrument would), so the procedures run and are
// tested on their own.

#include "instrument/Commands.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vesk {

class Host;

struct LoadScratch; // the calibration reader's copies of the records a load writes

class AppServices {
public:
    explicit AppServices(Host& host) : host_(host) {}
    virtual ~AppServices() = default;
    Host& host() const { return host_; }

    // Kept between calibration and status file loads, so that the copies
    // each load takes reuse their memory (see StateFileScratch.cpp).
    std::shared_ptr<LoadScratch> loadScratch;

    // ---- Instrument link (answers as the link does) -------------------------
    virtual std::string OpenUSB(const std::string& /*description*/) { return "Open Failed"; }
    virtual std::string CloseUSB() { return "OK"; }
    virtual std::string PurgeUSB() { return "OK"; }
    virtual std::string SendUSB(const Command& /*command*/) { return "OK"; }
    virtual std::string ReadUSB(std::int32_t /*count*/) { return {}; }
    // The ready check; answers NoResponse (true when the instrument did not answer).
    virtual bool CheckInstrument() { return false; }
    virtual bool WaitAck() { return true; }

    // ---- Demo emulator --------------------------------------------------------
    virtual void DemoInit() {}
    virtual void DemoReset() {}

    // ---- Instrument start-up and settings ----------------------------------
    virtual void ResetSynthState() {}
    virtual void SendSynthConfig() {}
    virtual void ReadVCOCalTables() {}
    virtual void ReadFactoryData() {}
    virtual void InitFilterTables() {}
    virtual void SetTriggerMode() {}
    virtual void SetBandwidth() {}
    virtual void SetCWMode(bool /*on*/, float /*ms*/) {}
    virtual void ParkSource() {}
    virtual void LoadFreqSweep() {}
    // The library's own IF-bandwidth command with an explicit index.
    virtual void SetBandwidthIndex(std::int32_t /*index*/) {}

    // ---- Measurement engine ---------------------------------------------------
    virtual void MeasureS11() {}
    virtual void MeasureS21() {}
    virtual void MeasureS11S21() {}
    virtual void MeasureAll() {}
    virtual void ResetAveraging() {}
    virtual void InterpolateHwCorrections(double /*start*/, double /*step*/,
                                          std::int32_t /*points*/) {}

    // ---- Graph ----------------------------------------------------------------
    // keepMarkers: true keeps every marker at its trace point, false places
    // them afresh from the marker settings.
    virtual void RedrawGraphs(bool /*keepMarkers*/) {}
    virtual void ResetMarkerTraces() {}
    virtual void SaveMarkerPoints() {}
    virtual void UpdateActiveChannelLabels() {}
    virtual void SetDefaultScheme() {}
    virtual void CreateImageExporter() {}
    // One pass of a value being typed onto the graph (caret blink, keys).
    virtual void InPlaceEditStep() {}

    // ---- Calibration and set-up windows ------------------------------------
    virtual void SetCalButtons() {}
    virtual void LimitsReLoad() {}
    virtual void MarkersSetLoad() {}
    // The display dialog shows the settings of the channel whose option is
    // selected (after a file has written every channel's into its fields).
    virtual void RestoreDisplay() {}
    // Windows of other subsystems by name ("Calibration", "SaveMeas",
    // "P1dBForm", ...): modal ones return when closed.
    virtual void ShowModal(const std::string& /*window*/) {}
    virtual void ShowModeless(const std::string& /*window*/) {}
    // Menu items handled by other subsystems: "Printgraphics",
    // "SaveGraphics", "UserLabel".
    virtual void MenuCommand(const std::string& /*item*/) {}

    // ---- Desktop --------------------------------------------------------------
    // The user's home folder and the folder of the program's read-only files.
    virtual std::string HomeFolder();
    virtual std::string ProgramFolder();
    // File dialogs with a filter ("Text|*.ext|...") and the 1-based filter
    // shown first; answer "" when cancelled. The save dialog asks before an
    // existing file is replaced. Unconnected, they ask the session's host.
    virtual std::string OpenFileDialog(const std::string& filter, int filterIndex,
                                       const std::string& initialDir);
    virtual std::string SaveFileDialog(const std::string& filter, int filterIndex,
                                       const std::string& initialDir);
    // Opens a file with the program the desktop associates with it; the
    // result is not examined by callers.
    virtual void ShellOpen(const std::string& /*path*/) {}
    // Screen size in twips (15 per pixel at 96 dpi).
    virtual void ScreenSizeTwips(double& width, double& height) {
        width = 15360;
        height = 11520;
    }
    // Device pixels per screen pixel: 2 on a display scaled to 200 %, whose
    // size in twips is then that of half its pixels.
    virtual double ScreenPixelRatio() { return 1.0; }
    // How much larger than the screen's own resolution the desktop sets its
    // text (a font resolution of 144 dpi: 1.5), where that is part of the
    // pixel ratio above, as Qt makes it: the desktop's larger font, not its
    // display's scale.
    virtual double FontScale() { return 1.0; }
    // Mouse pointer: the hourglass while busy.
    virtual void SetBusyPointer(bool /*busy*/) {}

private:
    Host& host_;
};

} // namespace vesk
