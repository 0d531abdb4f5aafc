#include "automation/ui/QtServerWindows.h"

#include "amplifier/AmpmTest.h"
#include "amplifier/P1dBTest.h"
#include "automation/ServerState.h"
#include "automation/ServerWindows.h"
#include "automation/ui/SaveLoadWindow.h"
#include "calibration/ui/CalibrationDesktop.h"
#include "calibration/ui/KitWindows.h"
#include "core/CalibrationWindowNames.h"
#include "core/FilesWindowNames.h"
#include "core/SigGenWindowNames.h"
#include "core/ui/ButtonCaptions.h"
#include "core/ui/FileDialogs.h"
#include "core/ui/WindowPattern.h"
#include "files/ui/FilesDesktop.h"
#include "service/Diagnostics.h"
#include "siggen/SigGen.h"
#include "siggen/SigGenState.h"
#include "siggen/ui/ServiceWindows.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

namespace vesk {

bool DisplayUsable(std::string_view display, std::string_view waylandDisplay,
                   std::string_view platform) {
    if (platform.empty()) return !display.empty() || !waylandDisplay.empty();
    // Qt tries the platforms of the list in turn.
    for (;;) {
        const std::size_t end = platform.find(';');
        std::string_view name = platform.substr(0, end);
        name = name.substr(0, name.find(':'));
        if (name == "xcb") {
            if (!display.empty()) return true;
        } else if (name.substr(0, 7) == "wayland") {
            if (!waylandDisplay.empty()) return true;
        } else if (!name.empty()) {
            return true;
        }
        if (end == std::string_view::npos) return false;
        platform.remove_prefix(end + 1);
    }
}

namespace {

std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Windows need the process's application object on the calling thread. A
// client without one gets one made on its thread, when a display is there to
// show windows on; it stays as long as the process does (Qt allows one per
// process and keeps a reference to its arguments).
bool ApplicationReady() {
    static std::mutex making;
    std::lock_guard<std::mutex> guard(making);
    if (QCoreApplication* app = QCoreApplication::instance())
        return qobject_cast<QApplication*>(app) != nullptr &&
               app->thread() == QThread::currentThread();
    if (!DisplayUsable(Env("DISPLAY"), Env("WAYLAND_DISPLAY"), Env("QT_QPA_PLATFORM")))
        return false;
    static int argc = 1;
    static char name[] = "VeskControl2";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    return true;
}

class QtServerWindows final : public ServerWindows {
public:
    explicit QtServerWindows(ServerState& state) : st_(state) {}
    ~QtServerWindows() override {
        // A client that ended its application object first has taken the
        // windows' world with it: they are left, not deleted.
        if (!QCoreApplication::instance()) (void)owner_.release();
    }

    bool ShowModal(const std::string& name) override {
        if (!ApplicationReady()) return false;
        if (!owner_) Create();
        WindowSystemScope scope(st_.host, owner_.get());
        Session& s = st_.session;
        // The service windows run their Load on their first showing.
        auto showLoaded = [](SigGenWindow* w, const std::function<void()>& load) {
            if (!w->Loaded()) {
                w->SetLoaded();
                load();
            }
            w->Refresh();
            w->exec();
        };
        if (name == kFreqGen) {
            showLoaded(freqGen_, [&s] { FreqGen_Load(s, s.sigGen.FreqGen); });
        } else if (name == kDiagnosticsTests) {
            showLoaded(diag_, [&s] { DiagnosticsTests_Load(s, s.sigGen.DiagnosticsTests); });
        } else if (name == kP1dBForm) {
            files_.P1dB->Open();
            files_.P1dB->exec();
        } else if (name == kAMtoPM) {
            files_.AmToPm->Open();
            files_.AmToPm->exec();
        } else if (name == kSaveMeas) {
            files_.SaveMeas->Refresh();
            files_.SaveMeas->exec();
        } else if (name == kCalibration) {
            calibration_->ShowModal(kCalibration);
        } else if (name == kCalKitForm) {
            // Modeless on the desktop; here the call waits for its Close.
            auto* kits = static_cast<CalKitFormWindow*>(calibration_->Windows().at(kCalKitForm));
            kits->Refresh();
            kits->exec();
        } else if (name == kSaveLoadWindow) {
            saveLoad_->exec();
        } else {
            return false;
        }
        return true;
    }

private:
    // While a window is up its file dialogs are Qt's, and the yields of its
    // runs turn the event loop so it keeps drawing. The client's stop request
    // does not end a window's run: it cannot be thrown through Qt's loop.
    // Its boxes are answered as Cancel instead, and the call ends with the
    // stop once the window is closed.
    struct WindowSystemScope {
        HeadlessHost& host;
        HeadlessHost::YieldHandler yield, stop;
        HeadlessHost::OpenFileHandler open;
        HeadlessHost::SaveFileHandler save;
        std::function<void(const std::string&)> hide;
        WindowSystemScope(HeadlessHost& h, QWidget* owner)
            : host(h), yield(h.onYield), stop(h.onStop), open(h.onOpenFile), save(h.onSaveFile),
              hide(h.onHideWindow) {
            h.onYield = [] { QCoreApplication::processEvents(); };
            h.onStop = [] {};
            // A window's own Close hides it, which ends its modal loop.
            h.onHideWindow = [owner](const std::string& name) {
                if (auto* w = owner->findChild<QWidget*>(QString::fromStdString(name),
                                                         Qt::FindDirectChildrenOnly))
                    w->hide();
            };
            // A host that brings its own file dialogs keeps them.
            if (!open)
                h.onOpenFile = [](const std::string& title, const std::string& filter,
                                  int filterIndex, const std::string& dir) {
                    return RunFileDialog({FileDialogMode::Open,
                                          title,
                                          filter,
                                          filterIndex,
                                          dir,
                                          {},
                                          QApplication::activeModalWidget()})
                        .fileName;
                };
            if (!save)
                h.onSaveFile = [](const std::string& title, const std::string& filter,
                                  int filterIndex, const std::string& dir,
                                  const std::string& defaultName) {
                    return RunFileDialog({FileDialogMode::Save, title, filter, filterIndex, dir,
                                          defaultName, QApplication::activeModalWidget()})
                        .fileName;
                };
        }
        ~WindowSystemScope() {
            host.onYield = yield;
            host.onStop = stop;
            host.onOpenFile = open;
            host.onSaveFile = save;
            host.onHideWindow = hide;
        }
    };

    void Create() {
        Session& s = st_.session;
        InstallWindowPattern();
        owner_ = std::make_unique<QWidget>();
        owner_->setObjectName(QStringLiteral("VeskControl2"));
        // The client's application keeps its style; the windows below the
        // owner have the readable captions through a style of their own.
        GiveReadableButtonCaptions(owner_.get());
        freqGen_ = new FreqGenWindow(s, owner_.get());
        diag_ = new DiagnosticsTestsWindow(s, owner_.get());
        for (QDialog* w : {static_cast<QDialog*>(freqGen_), static_cast<QDialog*>(diag_)}) {
            w->setWindowFlag(Qt::Window, true);
            w->setModal(true);
        }
        files_ = CreateFilesWindows(s, owner_.get());
        // The calibration window's step buttons show its step windows.
        calibration_ = new CalibrationDesktop(s, owner_.get(), nullptr);
        saveLoad_ = new SaveLoadWindow(st_, owner_.get());
        saveLoad_->setWindowFlag(Qt::Window, true);
        saveLoad_->setModal(true);
        // A completed test run is what InsDiag reports.
        if (auto* start = diag_->findChild<QPushButton*>(QStringLiteral("Command1")))
            QObject::connect(start, &QPushButton::clicked, [this] {
                if (st_.session.sigGen.DiagnosticsTests.Completed) st_.dll.DiagDone = true;
            });
    }

    ServerState& st_;
    std::unique_ptr<QWidget> owner_;
    FreqGenWindow* freqGen_ = nullptr;
    DiagnosticsTestsWindow* diag_ = nullptr;
    FilesWindows files_;
    CalibrationDesktop* calibration_ = nullptr;
    SaveLoadWindow* saveLoad_ = nullptr;
};

} // namespace

std::unique_ptr<ServerWindows> MakeServerWindows(ServerState& state) {
    return std::make_unique<QtServerWindows>(state);
}

} // namespace vesk
