// The desktop's conventions the program keeps: its user folder in the
// desktop's documents folder, its icon on its windows, message boxes whose
// title bars show their captions whole, and captions that read on buttons
// that cannot be pressed.
#include "DesktopTestSupport.h"

#include "app/Paths.h"
#include "app/RunControl.h"
#include "core/WindowNames.h"
#include "core/WindowTable.h"
#include "core/records/AppState.h"
#include "graph/ColourScheme.h"
#include "graph/ui/GraphDesktop.h"
#include "graph/ui/QtGraphCanvas.h"
#include "graph/ui/SchemePainter.h"
#include "support/CaptionContrast.h"
#include "support/PipeWatchdog.h"
#include "support/WindowFit.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace vesk::test {
namespace {

// Every row of the window table is a window of the running program, named
// and captioned as its row says and registered where its row says it is
// made: with the host, with the colour scheme when it is painted, with the
// services as modal or modeless when a menu item or button opens it. Every
// window the host, the scheme or the services know has a row. A failure
// names the row, the table and the file to mend.
TEST_F(DesktopFixture, EveryRowIsAWindowRegisteredWhereItIsMade) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    const DesktopServices& services = desktop->services();
    const std::vector<std::string> painted = desktop->graphDesktop().Scheme().Names();
    for (const WindowRow& row : WindowRows()) {
        const std::string where = RowText(row) + ", made in src/" + row.madeIn;
        QWidget* w = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String(row.name)) w = top;
        if (!w) {
            ADD_FAILURE() << where << ": no window has its name";
            continue;
        }
        EXPECT_EQ(w->windowTitle().toStdString(), row.caption) << where << ": its caption";
        EXPECT_EQ(host.Window(row.name), w)
            << where << ": not registered with the host (RegisterWindow)";
        if (row.paint.painted) {
            EXPECT_NE(std::find(painted.begin(), painted.end(), row.SchemeName()), painted.end())
                << where << ": not registered with the colour scheme (Register)";
        }
        if (row.opener.by != WindowOpener::By::Program) {
            EXPECT_TRUE(row.modal ? services.ShowsModal(row.name)
                                  : services.ShowsModeless(row.name))
                << where << ": not registered with the services ("
                << (row.modal ? "RegisterModal" : "RegisterModeless") << ")";
        }
    }
    const auto rowless = [](const std::string& name, const char* by) {
        for (const WindowRow& row : WindowRows())
            if (name == row.name || name == row.SchemeName()) return;
        ADD_FAILURE() << "The window \"" << name << "\", registered with " << by
                      << ", has no row in " << kWindowTableFile;
    };
    for (const std::string& name : host.WindowNames())
        rowless(name, "the host");
    for (const std::string& name : painted)
        rowless(name, "the colour scheme");
    for (const std::string& name : services.WindowNames())
        rowless(name, "the services");
}

// Sets an environment variable for the scope's life (unset: nullopt).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        Set(value);
    }
    ~ScopedEnv() { Set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserFolder, FollowsTheDesktopsDocumentsFolderAsQtFindsIt) {
    App();
    TempDir home, config;
    struct Case {
        const char* what;
        const char* dirs;      // user-dirs.dirs; nullptr: none
        bool ownConfig;        // in XDG_CONFIG_HOME rather than home/.config
        std::string documents; // the documents folder, "~" standing for home
    };
    const Case cases[] = {
        {"no user-dirs.dirs", nullptr, false, "~/Documents"},
        {"a translated name", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", false, "~/Dokumente"},
        {"among the others, after comments",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Papers/Mine\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n",
         false, "~/Papers/Mine"},
        {"a trailing slash", "XDG_DOCUMENTS_DIR=\"$HOME/Docs/\"\n", false, "~/Docs"},
        {"an absolute folder", "XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", false,
         "/srv/shared docs"},
        {"the home folder itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", false, "~"},
        {"in XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n", true, "~/Elsewhere"},
        {"no documents line", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", false, "~/Documents"},
    };
    ScopedEnv homeEnv("HOME", home.str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(home.File(".config"));
        std::filesystem::remove_all(config.File("user-dirs.dirs"));
        ScopedEnv configEnv("XDG_CONFIG_HOME",
                            c.ownConfig ? std::optional<std::string>(config.str()) : std::nullopt);
        if (c.dirs) {
            const std::string folder = c.ownConfig ? config.str() : home.File(".config");
            std::filesystem::create_directories(folder);
            WriteText(folder + "/user-dirs.dirs", c.dirs);
        }
        std::string expected = c.documents;
        if (expected[0] == '~') expected = home.str() + expected.substr(1);
        EXPECT_EQ(DocumentsFolder(home.str()), expected);
        EXPECT_EQ(
            DocumentsFolder(home.str()),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
        EXPECT_EQ(UserDataFolderFor(home.str()), expected + "/Veskworks/VeskVNA2");
    }
}

// A user-dirs.dirs that is a pipe nobody writes, or a device, names no
// folder and is not waited on: the start-up goes on in ~/Documents.
TEST(UserFolder, AUserDirsThatIsNoFileNamesNoFolder) {
    TempDir home;
    std::filesystem::create_directories(home.File(".config"));
    const std::string dirs = home.File(".config/user-dirs.dirs");
    ScopedEnv configEnv("XDG_CONFIG_HOME", std::nullopt);
    ASSERT_EQ(::mkfifo(dirs.c_str(), 0600), 0);
    std::string folder;
    EXPECT_FALSE(WaitedOnPipe(dirs, [&] { folder = DocumentsFolder(home.str()); }));
    EXPECT_EQ(folder, home.File("Documents"));
    std::filesystem::remove(dirs);
    std::filesystem::create_symlink("/dev/zero", dirs);
    EXPECT_EQ(DocumentsFolder(home.str()), home.File("Documents"));
}

TEST_F(DesktopFixture, TheUserFolderIsMadeInTheDesktopsDocumentsFolder) {
    std::filesystem::create_directories(home.File(".config"));
    WriteText(home.File(".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    const std::string folder = home.File("Dokumente/Veskworks/VeskVNA2");
    EXPECT_EQ(S().paths.UserDataDir, folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/CalKits"));
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/Diagnostic"));
    EXPECT_FALSE(std::filesystem::exists(home.File("Documents")));
}

// A highlighted or checked button that cannot be pressed keeps a caption
// that reads on its colour: the main window's trigger button while a sweep
// runs, and any window's button the program paints.
TEST_F(DesktopFixture, ButtonsThatCannotBePressedKeepReadableCaptions) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    double duringSweep = 0;
    bool enabled = true;
    QTimer::singleShot(0, &form(), [&] {
        form().Sync();
        QPushButton* autoButton = Button("AutoTrigButon");
        enabled = autoButton->isEnabled();
        duringSweep = CaptionContrast(autoButton);
        Button("StopMeasurement")->click();
    });
    Button("StartMeasurement")->click();
    EXPECT_FALSE(enabled);
    EXPECT_GE(duringSweep, 3.0);

    const struct {
        const char* what;
        QColor face; // none: the style's own
        bool checked;
        bool dimmed; // drawn dimmer than when it can be pressed (where that caption reads)
    } cases[] = {
        {"the scheme's highlight", ColourToQColor(S().colourScheme.ColHighlight), false, true},
        {"a dark colour, black on it unreadable", QColor(20, 40, 90), false, false},
        {"a light yellow", QColor(250, 240, 160), false, true},
        {"checked, the style's colour", QColor(), true, true},
    };
    QDialog window;
    window.setObjectName("ButtonCaptions");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* button = new QPushButton(QStringLiteral("Auto"), &window);
        button->setObjectName("Command1");
        button->resize(80, 30);
        if (c.face.isValid()) {
            QPalette p = button->palette();
            p.setColor(QPalette::Button, c.face);
            button->setPalette(p);
        }
        button->setCheckable(c.checked);
        button->setChecked(c.checked);
        window.show();
        const double pressable = CaptionContrast(button);
        button->setEnabled(false);
        const double disabled = CaptionContrast(button);
        EXPECT_GE(disabled, 3.0);
        if (c.dimmed) {
            EXPECT_LT(disabled, pressable); // told from one that can be pressed
        }
        delete button;
    }
}

// The keyboard's focus on a painted or checked button reads on it, as its
// caption does: the pixels the focus changes are, around the button, at a
// contrast of at least 3:1 with its face (the style's own mark, a thin line
// in a dark shade of the selection colour, all but vanished on blue).
TEST_F(DesktopFixture, KeyboardFocusOnAPaintedButtonReadsOnIt) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    // The focus moved from the keyboard, as a Tab press marks the window.
    form().setAttribute(Qt::WA_KeyboardFocusChange);
    // Highlighted at rest: START's neighbour STOP, the display mode's Data
    // and the trigger mode's Auto; a checked button of the style's colour.
    QPushButton* checked = Button("MemMathButton");
    checked->setCheckable(true);
    checked->setChecked(true);
    for (const char* name : {"StopMeasurement", "DataButton", "AutoTrigButon", "MemMathButton"}) {
        SCOPED_TRACE(name);
        QPushButton* button = Button(name);
        if (std::string_view(name) != "MemMathButton") {
            ASSERT_EQ(ButtonColour(S(), name), S().colourScheme.ColHighlight);
        }
        Button("SetDisplay")->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(form().isActiveWindow());
        const QImage before = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        const QImage focused = button->grab().toImage();
        ASSERT_EQ(before.size(), focused.size());
        std::map<QRgb, int> count;
        for (int y = 4; y < before.height() - 4; ++y)
            for (int x = 4; x < before.width() - 4; ++x)
                ++count[before.pixel(x, y)];
        const QRgb face = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) {
                              return a.second < b.second;
                          })->first;
        int readable = 0;
        for (int y = 0; y < focused.height(); ++y)
            for (int x = 0; x < focused.width(); ++x)
                if (focused.pixel(x, y) != before.pixel(x, y) &&
                    Contrast(focused.pixel(x, y), face) >= 3.0)
                    ++readable;
        // All round the button: at least once its width and height over.
        EXPECT_GE(readable, 2 * (focused.width() + focused.height())) << readable;
    }
}

// Each press of Tab in the main window, once round from Limit, lands on a
// control that shows its focus (a button, a text box, a list); never on a
// frameless scroll area or a bare panel, which show nothing.
TEST_F(DesktopFixture, EveryTabStopOfTheMainWindowShowsItsFocus) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    QPushButton* limit = Button("LimiLines");
    limit->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(form().isActiveWindow());
    ASSERT_TRUE(limit->hasFocus());
    const auto showsFocus = [](QWidget* w) {
        return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
               qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
               qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSlider*>(w);
    };
    int stops = 0;
    for (; stops < 500; ++stops) {
        QWidget* before = QApplication::focusWidget();
        ASSERT_NE(before, nullptr);
        QTest::keyClick(before, Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (focus == limit) break;
        EXPECT_TRUE(showsFocus(focus))
            << "stop " << stops + 1 << " after " << before->objectName().toStdString() << ": "
            << focus->metaObject()->className() << " " << focus->objectName().toStdString();
    }
    EXPECT_LT(stops, 500) << "Tab never came back to Limit";
    EXPECT_GT(stops, 10);
}

TEST_F(DesktopFixture, EveryWindowShowsTheProgramsIcon) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    for (const char* name : {"Form1", "CalKitForm", "P1dBForm", kEepromData}) {
        SCOPED_TRACE(name);
        QWidget* w = TopLevel(name);
        ASSERT_NE(w, nullptr);
        const QImage image = w->windowIcon().pixmap(48, 48).toImage();
        ASSERT_FALSE(image.isNull());
        // Drawn, not an empty square.
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(drawn, image.width() * image.height() / 2);
    }
}

TEST_F(DesktopFixture, MessageBoxesAreWideEnoughForTheirCaptions) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    host.realBoxes = true;
    const QRect area(0, 0, 1024, 768);
    ScopedArea scoped(area);
    struct Seen {
        QString caption;
        int width = 0, needs = 0;
        bool fits = false;
    };
    const auto answerNo = [](Seen& seen) {
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = {box->windowTitle(), box->width(), TitleBarNeeds(box->windowTitle(), box),
                    FitsArea(box, QRect(0, 0, 1024, 768))};
            box->button(box->buttons().size() > 1 ? QMessageBox::No : QMessageBox::Ok)->click();
        });
    };
    {
        SCOPED_TRACE("Exit");
        Seen seen;
        answerNo(seen);
        Menu("Exit"); // No: the program goes on
        EXPECT_EQ(seen.caption, "VeskVNA 2 Control Exit");
        EXPECT_GE(seen.width, seen.needs);
        EXPECT_FALSE(host.Ending());
    }
    {
        SCOPED_TRACE("a caption longer than the screen");
        Seen seen;
        answerNo(seen);
        const std::string caption(300, 'W');
        host.MsgBox("Short text.", caption, MsgButtons::YesNo, MsgIcon::None);
        EXPECT_GT(seen.needs, area.width());
        EXPECT_TRUE(seen.fits);
    }
}

} // namespace
} // namespace vesk::test
