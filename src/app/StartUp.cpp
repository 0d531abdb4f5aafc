#include "app/StartUp.h"

#include "app/AppServices.h"
#include "app/Defaults.h"
#include "app/FileCommands.h"
#include "app/Logs.h"
#include "app/Paths.h"
#include "app/RunControl.h"

#include "core/Errors.h"
#include "core/WindowNames.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/WindowState.h"
#include "core/saveload/FileReplace.h"
#include "instrument/Commands.h"
#include "instrument/DemoState.h"
#include "instrument/Identity.h"
#include "instrument/Levels.h"
#include "instrument/Receivers.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace vesk {

namespace {

void Delay(Session& s, int ms) {
    s.clock.WaitUntilMs(s.clock.NowMs() + ms);
}

std::string Mid(const std::string& text, std::size_t start1, std::size_t length) {
    if (start1 - 1 >= text.size()) return {};
    return text.substr(start1 - 1, length);
}

// Steps 18 to 24: the system log line, the cleared calibration, the saved
// state, the receiver filters and the marker dialog. False when the program
// is ending. A log line that cannot be written (its folder is made and the
// line tried again first) is told in `logFailure`: the rest of the start-up
// runs all the same, so the calibration and the filters are never lost for
// want of a log.
bool FinishStartUp(Session& s, AppServices& services, std::string& logFailure) {
    logFailure = WriteStartUpLog(s);
    s.sweepControl.AverageOff = true;
    s.sweepPlan.SweepStatusText = "Sweep Off";
    s.host.SetStatusPanel(5, s.sweepPlan.SweepStatusText);
    s.timeDomain.TdComputed = false;
    s.sweepControl.OpenCalAfterStop = false;
    CalibrationState& c = s.calibration;
    c.CalUnknownThru = c.CalDone = c.CalS21 = c.CalS11 = c.CalS11S21 = c.Cal12Term = false;
    if (!LoadDefaultCal(s, services)) return false;
    services.InitFilterTables();
    services.MarkersSetLoad();
    return true;
}

} // namespace

std::int32_t SerialFromBlock(const std::string& block2) {
    const std::string field = Mid(block2, 6, 5);
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    std::int32_t serial = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        serial = serial * 10 + (field[i] - '0');
    return serial;
}

void ScaleFormToScreen(Session& s, AppServices& services) {
    double width = 0, height = 0;
    services.ScreenSizeTwips(width, height);
    const float v = float(height / 11520), h = float(width / 15360);
    // The graph's fonts keep the share of the window they have on an
    // unscaled screen of as many pixels: on a scaled display (1920x1080 at
    // 200 % is 960x540 here) the window keeps its design size, and so do
    // the fonts, which the scaling draws in twice the pixels; they shrink
    // below it only where the screen's own pixels are fewer than the
    // design's. Unscaled, this is the factor itself. A larger desktop font
    // (a font resolution of 144 dpi) is part of the pixel ratio too, but
    // scales the text alone, as it does the menus and the status bar: the
    // fonts take the share of that screen without it, and grow with it.
    const double ratio = services.ScreenPixelRatio() > 0 ? services.ScreenPixelRatio() : 1.0;
    const double text = services.FontScale() > 0 ? services.FontScale() : 1.0;
    const double display = ratio / text;
    const auto font = [display, text](float f) {
        const double unscaled = double(f) * text;
        return float(std::max(unscaled, 1.0) * std::min(unscaled * display, 1.0));
    };
    s.form1.ScreenScale = {font(v), font(h)};
    s.form1.GeometryScale = {std::max(v, 1.0f), std::max(h, 1.0f)};
}

void InitialiseInstrument(Session& s, AppServices& services, AppFlavour flavour) {
    const bool desktop = flavour == AppFlavour::Desktop;
    if (desktop) s.host.ShowWindow(kEepromData);
    services.SendUSB(CmdHello());
    if (!desktop)
        services.WaitAck();
    else if (s.usbLink.InstrumentFound && !s.usbLink.DemoModeOn)
        services.ReadUSB(1); // the acknowledge; its value is not looked at
    Delay(s, 500);
    services.SendUSB(CmdHello());
    services.WaitAck();
    services.ResetSynthState();
    services.SendSynthConfig();
    services.ReadVCOCalTables();
    s.instrumentInfo.InstrumentReady = true;
    services.ReadFactoryData();
    if (desktop) s.host.HideWindow(kEepromData);
}

void ReadHardwareId(Session& s, AppServices& services, std::int32_t& serial, AppFlavour flavour) {
    IdentityRecords records{};
    services.CheckInstrument();
    if (!ReadIdentityRecords(services, records)) {
        s.host.MsgBox("No Response", "Hardware Info", MsgButtons::OK, MsgIcon::Critical);
        return;
    }
    serial = SerialFromBlock(records[kIdentitySerial]);
    if (flavour != AppFlavour::Desktop) return;
    s.instrumentInfo.SerialText = SerialTextFromIdentity(records[kIdentitySerial]);
    // Outside demo mode the Hardware Information window reads the instrument itself.
    if (s.usbLink.DemoModeOn) s.windows.HardwareInfo.Text1 = HardwareIdentityText(records);
}

void ReadFirmwareVersion(Session&, AppServices& services, std::string& version) {
    if (services.CheckInstrument()) {
        version = "0.0";
        return;
    }
    services.SendUSB(CmdVersion());
    version = services.ReadUSB(3).substr(0, 3);
}

StartUpResult Form_Load(Session& s, AppServices& services) {
    Host& host = s.host;
    try {
        services.CreateImageExporter();
        s.form1.SmoothDeferred = false;
        if (!s.form1.RestartFlag) ScaleFormToScreen(s, services);
        s.usbLink.DemoModeOn = false;
        InitialiseDefaults(s, services);
        BuildUserDataPaths(s.paths, services.HomeFolder());
        SetProgramPaths(s.paths, services.ProgramFolder());
        // Saves cut off last time (a crash, a power loss) left their
        // temporary files beside the files they were replacing.
        for (const std::string* dir :
             {&s.paths.UserDataDir, &s.paths.CalKitDir, &s.paths.DiagnosticDir})
            RemoveStaleSaveFiles(*dir);

        bool found = false;
        for (;;) {
            host.DoEvents();
            found = services.OpenUSB(kUsbSearchDescription) == "OK";
            s.usbLink.InstrumentFound = found;
            if (found) break;
            MsgResult answer = host.MsgBox(
                "No instrument found. Check USB and power leads. Click ignore for demo mode.",
                "VNA Control", MsgButtons::AbortRetryIgnore);
            if (answer == MsgResult::Abort) {
                host.EndProgram();
                return StartUpResult::Ended;
            }
            if (answer == MsgResult::Ignore) break;
        }
        if (found) {
            s.usbLink.DemoModeOn = false;
        } else {
            host.MsgBox("Going into demo mode.");
            s.usbLink.DemoModeOn = true;
            services.ShowModal(kDemoSelect);
            const std::int16_t set = s.demoState.DemoChoice[0];
            s.demoState.DemoSet = set >= 1 && set <= 4 ? set : 2;
            s.demoState.DemoPath = s.paths.DemoPath;
            services.DemoInit();
            s.usbLink.InstrumentFound = true;
        }

        host.SetStatusPanel(2, "USB, 4 Mb/s");
        Delay(s, 500);
        services.PurgeUSB();
        services.SetBusyPointer(true);
        services.SetDefaultScheme();
        host.ShowWindow(kForm1);
        host.ShowWindow(kEepromData);
        host.DoEvents();
        InitialiseInstrument(s, services);
        host.HideWindow(kEepromData);
        // Demo data that cannot be read has been reported, and the program is ending.
        if (s.usbLink.DemoModeOn && s.demoState.DemoFailed) {
            services.SetBusyPointer(false);
            return StartUpResult::Ended;
        }

        services.SendUSB(CmdHello());
        services.WaitAck();
        host.SetTimerInterval(TimerId::Timer1, 10000);
        host.SetTimerEnabled(TimerId::Timer1, true);
        host.SetTimerInterval(TimerId::Timer2, 5000);
        host.SetTimerEnabled(TimerId::Timer2, false);
        host.SetTimerInterval(TimerId::Timer3, 2000);
        host.SetTimerEnabled(TimerId::Timer3, false);

        ReadHardwareId(s, services, s.instrumentInfo.InstrumentSerial);
        ReadFirmwareVersion(s, services, s.instrumentInfo.FirmwareVersion);
        if (s.usbLink.DemoModeOn && s.demoState.DemoFailed) {
            services.SetBusyPointer(false);
            return StartUpResult::Ended;
        }
        if (s.instrumentInfo.InstrumentSerial == 0) {
            host.MsgBox("Instrument Failed to Respond", "VNA Initialisation", MsgButtons::OK,
                        MsgIcon::Critical);
            host.SetStatusPanel(2, "No Instrument!");
            services.SetBusyPointer(false);
            return StartUpResult::NoIdentity;
        }
        host.SetStatusPanel(1, s.instrumentInfo.SerialText);
        services.SetTriggerMode();
        s.form1.LogFileName = SystemLogName(s);
    } catch (const std::exception& e) {
        const RuntimeError* re = dynamic_cast<const RuntimeError*>(&e);
        host.MsgBox(re ? re->description : e.what(), "Aborting - Load form", MsgButtons::OK,
                    MsgIcon::Exclamation);
        services.SetBusyPointer(false);
        host.EndProgram();
        return StartUpResult::Ended;
    }

    // A user folder removed meanwhile can fail the rest here: it is made
    // again and the rest of the start-up runs once more.
    bool goesOn = true;
    std::string logFailure;
    try {
        goesOn = FinishStartUp(s, services, logFailure);
    } catch (const std::exception&) {
        try {
            MakeFolder(s.paths.UserDataDir);
            goesOn = FinishStartUp(s, services, logFailure);
        } catch (const std::exception& e) {
            // Twice is enough: the program runs on and says what failed.
            const RuntimeError* re = dynamic_cast<const RuntimeError*>(&e);
            logFailure = re ? re->description : e.what();
        }
    }
    if (!logFailure.empty())
        host.MsgBox(logFailure, "System Log", MsgButtons::OK, MsgIcon::Exclamation);
    services.SetBusyPointer(false);
    return goesOn ? StartUpResult::Started : StartUpResult::Ended;
}

} // namespace vesk
