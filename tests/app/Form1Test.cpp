// The desktop program in its windows (offscreen): the start-up into demo
// mode, START and STOP by their object names, the status panels, the close
// box.
#include "DesktopTestSupport.h"

#include "app/Form1Layout.h"
#include "app/Logs.h"
#include "app/Menus.h"
#include "app/RunControl.h"
#include "app/ShutDown.h"
#include "app/ui/MessageWindows.h"
#include "core/WindowNames.h"
#include "core/WindowTable.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileErrors.h"
#include "graph/ColourScheme.h"
#include "instrument/DemoState.h"
#include "instrument/UsbLink.h"

#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

namespace vesk::test {
namespace {

TEST_F(DesktopFixture, TheWindowIsBuiltAsDesigned) {
    EXPECT_EQ(form().windowTitle(), "VeskVNA2 Control");
    for (const ControlDesign& c : kForm1Controls)
        EXPECT_NE(form().findChild<QWidget*>(c.name), nullptr) << c.name;
    EXPECT_EQ(Button("StartMeasurement")->text(), "START");
    EXPECT_EQ(Button("SetEnhancement")->toolTip(),
              "Click to set measurement enhancement paramaters");
    for (int i = 1; i <= 9; ++i) {
        auto* panel = form().findChild<QLabel*>(QString("Panel%1").arg(i));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->text(), kStatusPanels[std::size_t(i - 1)].text);
        EXPECT_EQ(panel->toolTip(), kStatusPanels[std::size_t(i - 1)].toolTip);
    }
    for (const MenuItemDesign& item : MenuItems())
        EXPECT_NE(form().findChild<QAction*>(item.name), nullptr) << item.name;
    EXPECT_EQ(form().findChild<QAction*>("UserLabel")->iconText(), "Add  Graphics Label");
    for (int t = 1; t <= 6; ++t)
        EXPECT_NE(form().findChild<QTimer*>(QString("Timer%1").arg(t)), nullptr);
    // At the design size (factors of 1) START sits 240 twips into its frame.
    EXPECT_EQ(Button("StartMeasurement")->geometry().left(), 16);
    EXPECT_EQ(Button("StartMeasurement")->geometry().width(), 65);
}

TEST_F(DesktopFixture, StartsInDemoModeAndRunsStartAndStop) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started); // Ignore at "No instrument found ..."
    ASSERT_TRUE(
        host.Showed("No instrument found. Check USB and power leads. Click ignore for demo mode."));
    EXPECT_TRUE(host.Showed("Going into demo mode."));
    Session& s = desktop->session();
    EXPECT_TRUE(s.usbLink.DemoModeOn);
    EXPECT_EQ(s.demoState.DemoSet, 2);
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(Panel(1), "AB123/01234");
    EXPECT_EQ(Panel(2), "USB, 4 Mb/s");
    EXPECT_EQ(Panel(3), "12 Term Cal");
    EXPECT_EQ(Panel(5), "Sweep Off");
    EXPECT_EQ(Panel(7), QString("Pts: %1").arg(kDemoPoints));
    EXPECT_TRUE(s.calibration.Cal12Term);
    EXPECT_FALSE(host.WindowVisible(kEepromData));

    // START runs the two-port loop until STOP, pressed between two points.
    QString statusWhileRunning;
    bool startHighlighted = false, triggerButtonsEnabled = true;
    QTimer::singleShot(0, &form(), [&] {
        statusWhileRunning = Panel(5);
        startHighlighted = ButtonColour(s, "StartMeasurement") == s.colourScheme.ColHighlight;
        triggerButtonsEnabled = Button("AutoTrigButon")->isEnabled();
        Button("StopMeasurement")->click();
    });
    Button("StartMeasurement")->click();
    EXPECT_EQ(statusWhileRunning, "SWEEP ON");
    EXPECT_TRUE(startHighlighted);
    EXPECT_FALSE(triggerButtonsEnabled);
    EXPECT_EQ(Panel(5), "Sweep Off");
    EXPECT_TRUE(s.sweepControl.SweepIdle);
    EXPECT_FALSE(s.sweepControl.SweepRunning);
    EXPECT_EQ(s.sweepControl.PointIndex, kDemoPoints);
    EXPECT_TRUE(Button("AutoTrigButon")->isEnabled());
    EXPECT_EQ(ButtonColour(s, "StopMeasurement"), s.colourScheme.ColHighlight);
    EXPECT_FALSE(host.Ending());

    // The close box in demo mode ends without a question.
    const std::size_t boxes = host.shown.size();
    form().close();
    EXPECT_EQ(host.shown.size(), boxes);
    EXPECT_TRUE(host.Ending());
}

// A status file chosen in demo mode is not read: the message says so and
// names the demonstration that comes instead, whose own state is shown.
TEST_F(DesktopFixture, LoadCalInDemoModeSaysTheChosenFileWasNotRead) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    const std::string demo = desktop->services().ProgramFolder() + "/Demo/";
    WriteText(demo + "DefCal3.cal",
              IdealCalStateText(false, [](Session& d) { d.display.Channel[2].Format = "Phase"; }));
    const std::string chosen = home.str() + "/mine.sta";
    WriteText(chosen,
              IdealCalStateText(false, [](Session& d) { d.display.Channel[2].Format = "Smith"; }));
    host.shown.clear();
    host.files = {chosen};
    Menu("LoadCal");
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown[0].text,
              "Currently running in demo mode, so alternative demo will be loaded.\n\n"
              "\"mine.sta\" was not read. Demonstration 3 (low-pass filter) comes instead, with "
              "its own calibration and display settings.");
    EXPECT_EQ(S().demoState.DemoSet, 3);
    EXPECT_EQ(S().display.Channel[2].Format, "Phase");
}

TEST_F(DesktopFixture, MissingDemoDataEndsTheStartUp) {
    host.answers = {MsgResult::Ignore};
    PickDemoWhenAsked(1);
    EXPECT_EQ(desktop->Start(), StartUpResult::Ended);
    EXPECT_TRUE(host.Ending());
    // The demo emulator said why; nothing else is asked afterwards.
    EXPECT_EQ(host.shown.back().text.rfind("Unexpected erorr encountered. Check folder ", 0), 0u);
}

TEST_F(DesktopFixture, AbortInTheSearchEndsBeforeAnyWindow) {
    host.answers = {MsgResult::Abort};
    EXPECT_EQ(desktop->Start(), StartUpResult::Ended);
    EXPECT_TRUE(host.Ending());
    EXPECT_FALSE(form().isVisible());
}

TEST_F(DesktopFixture, TheCloseBoxAsksOutsideDemoMode) {
    host.answers = {MsgResult::No};
    form().show();
    EXPECT_FALSE(form().close());
    EXPECT_TRUE(host.Showed(
        "This will exit the program without saving the current calibration. Continue? "));
    EXPECT_TRUE(form().isVisible());
    EXPECT_FALSE(host.Ending());
}

// What a user sees on a machine without an instrument: the question in a
// real message box, then, after Ignore, the demonstration chooser.
TEST(DesktopBoxes, NoInstrumentQuestionThenTheDemoChooser) {
    App();
    DesktopHost host;
    ManualClock clock;
    host.SetQuitHandler([] {});
    TempDir home, program;
    ::setenv("HOME", home.str().c_str(), 1);
    DesktopProgram desktop(host, clock, nullptr);
    desktop.services().SetProgramFolder(program.str());
    std::vector<std::string> seen;
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.push_back(box->windowTitle().toStdString() + "|" + box->text().toStdString());
            QAbstractButton* ignore = box->button(QMessageBox::Ignore);
            (ignore ? ignore : box->button(QMessageBox::Ok))->click();
        } else if (modal && modal->objectName() == kDemoSelect) {
            seen.push_back("DemoSelect|" + modal->windowTitle().toStdString());
            modal->findChild<QPushButton*>("Command1")->click();
        }
    });
    answer.start();
    desktop.Start();
    answer.stop();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "VNA Control|No instrument found. Check USB and power leads. Click ignore "
                       "for demo mode.");
    EXPECT_EQ(seen[1], "VeskVNA2|Going into demo mode.");
    EXPECT_EQ(seen[2], "DemoSelect|Select Demo");
    EXPECT_EQ(desktop.session().demoState.DemoSet, 2);
}

TEST_F(DesktopFixture, FiltersShowTheirTextOnceAndAllFilesMatchesEveryName) {
    const std::vector<FileFilterEntry> entries =
        ParseFileFilter("All Files (*.*)|*.*|cal_files(*.cal)|*.cal|sta_files(*.sta)|*.sta|");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, "All Files (*.*)");
    EXPECT_EQ(entries[0].patterns, QStringList{"*"});
    EXPECT_EQ(entries[0].suffix, "");
    EXPECT_EQ(entries[1].text, "cal_files(*.cal)");
    EXPECT_EQ(entries[1].patterns, QStringList{"*.cal"});
    EXPECT_EQ(entries[1].suffix, "cal");
    EXPECT_EQ(entries[2].suffix, "sta");
}

} // namespace
} // namespace vesk::test

namespace vesk::test {
namespace {

TEST_F(DesktopFixture, AFileTheDesktopCannotOpenIsReportedWithItsPath) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    // View Log with the log gone: the user is told which file, not left
    // waiting for a viewer that never comes.
    const std::string log = SystemLogName(S());
    std::filesystem::remove(log);
    host.shown.clear();
    ViewLog_Click(S(), desktop->services());
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_NE(host.shown[0].text.find(ShownFileName(log)), std::string::npos) << host.shown[0].text;
    EXPECT_EQ(host.shown[0].caption, "System Log");
}

} // namespace
} // namespace vesk::test

namespace vesk::test {
namespace {

// A menu text as the menu shows it: its mnemonic marker taken out.
QString Shown(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

// Every entry of the menu bar and of each menu has a letter of its own there
// (Alt+letter on the bar, the letter in an open menu), and shows its caption
// as designed, without the marker.
TEST_F(DesktopFixture, EveryMenuEntryHasAMnemonicOfItsOwnInItsMenu) {
    std::vector<std::pair<QString, QList<QAction*>>> menus{
        {QStringLiteral("menu bar"), form().menuBar()->actions()}};
    for (const MenuDesign& m : kMenus) {
        auto* menu = form().findChild<QMenu*>(m.name);
        ASSERT_NE(menu, nullptr) << m.name;
        EXPECT_EQ(Shown(menu->title()), m.caption);
        menus.emplace_back(QString::fromLatin1(m.name), menu->actions());
    }
    std::size_t items = 0;
    for (const auto& [menu, actions] : menus) {
        std::map<int, QString> taken;
        for (const QAction* a : actions) {
            SCOPED_TRACE(menu.toStdString() + ": " + a->text().toStdString());
            const QKeySequence key = QKeySequence::mnemonic(a->text());
            ASSERT_FALSE(key.isEmpty());
            const auto [at, fresh] = taken.emplace(key[0].toCombined(), a->text());
            EXPECT_TRUE(fresh) << "shares its letter with " << at->second.toStdString();
            EXPECT_FALSE(a->objectName().contains(QLatin1Char('&')));
            EXPECT_EQ(a->iconText(), Shown(a->text()));
        }
        if (menu != QLatin1String("menu bar")) items += std::size_t(actions.size());
    }
    EXPECT_EQ(items, MenuItems().size());
    for (const MenuItemDesign& item : MenuItems())
        EXPECT_EQ(Shown(form().findChild<QAction*>(item.name)->text()), item.caption) << item.name;
}

// A menu item added to kMenuCommands without its handler in the main window's
// table stops the window's making, and the failure names the item, its
// caption and the two files to mend, not a bare "map::at". The item's own
// handler is the one the window connects.
TEST(MenuItemHandler, AnItemWithoutAHandlerIsNamed) {
    const MenuItemDesign item{"Files", "ExportPlan", "Export Plan", 'E'};
    int ran = 0;
    MenuHandlers handlers{{"LoadCal", [&ran] { ran = 1; }}};
    try {
        MenuItemHandler(handlers, item);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        const std::string what = e.what();
        for (const char* part :
             {"\"ExportPlan\"", "\"Export Plan\"", "kMenuCommands in app/Form1Layout.h",
              "Form1::BuildMenus (app/ui/Form1.cpp)"})
            EXPECT_NE(what.find(part), std::string::npos) << part << " in: " << what;
    }
    handlers["ExportPlan"] = [&ran] { ran = 2; };
    MenuItemHandler(handlers, item)();
    EXPECT_EQ(ran, 2);
}

// The menus keep their items' order: each window's item sits after the item
// its row names, among the commands of kMenuCommands. A window added later
// may come between them; these keep their order.
TEST(MenuItems, TheWindowsItemsSitAmongTheCommandsInTheirOrder) {
    const char* const designed[] = {
        "Files/LoadCal",           "Files/SaveCal",        "Files/SaveStatus",
        "Files/Printgraphics",     "Files/SaveGraphics",   "Files/UserLabel",
        "Files/SaveMeasurements",  "Files/LoadMeasFile",   "Files/Exit",
        "ToolItems/CalKit",        "ToolItems/SetColour",  "ToolItems/HardwareID",
        "ToolItems/Diagnostics",   "ToolItems/SaveEEPROM", "ToolItems/RestoreEEPROM",
        "ToolItems/ReStart",       "ToolItems/ViewLog",    "Utilities/SigGen",
        "Utilities/SigGenUtility", "Utilities/P1dB",       "Utilities/AMtoPMConversion",
        "Utilities/CompareData",   "UserHelp/UsersGuide",  "UserHelp/About"};
    std::vector<std::string> items;
    for (const MenuItemDesign& item : MenuItems())
        items.push_back(std::string(item.menu) + "/" + item.name);
    auto at = items.begin();
    for (const char* item : designed) {
        at = std::find(at, items.end(), item);
        ASSERT_NE(at, items.end()) << item << " missing or out of its order";
    }
    // The menus follow one another: no item of a menu after the next menu's.
    for (std::size_t i = 1; i < items.size(); ++i) {
        const auto menu = [](const std::string& item) {
            const std::string name = item.substr(0, item.find('/'));
            for (std::size_t m = 0; m < kMenus.size(); ++m)
                if (name == kMenus[m].name) return m;
            return kMenus.size();
        };
        EXPECT_LE(menu(items[i - 1]), menu(items[i])) << items[i];
    }
}

// A row whose item cannot be placed is refused naming the row and its file.
TEST(MenuItems, ARowThatCannotBePlacedIsNamed) {
    const auto refusal = [](std::vector<WindowRow> rows) {
        try {
            MenuItems(rows);
        } catch (const std::logic_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const WindowRow summary{.name = "SweepSummary",
                            .caption = "Sweep Summary",
                            .madeIn = "files/ui/FilesDesktop.cpp",
                            .opener =
                                MenuItem("Files", "Summary", "Sweep Summary", 'w', "Nothing")};
    const struct {
        std::vector<WindowRow> rows;
        const char* reason;
    } cases[] = {
        {{summary}, "follows \"Nothing\", which its menu does not hold"},
        {{{.name = "SweepSummary",
           .caption = "Sweep Summary",
           .madeIn = "files/ui/FilesDesktop.cpp",
           .opener = MenuItem("Reports", "Summary", "Sweep Summary", 'w', "")}},
         "names the menu \"Reports\", which kMenus (app/Form1Layout.h) does not hold"},
        {{{.name = "Other",
           .caption = "Other",
           .madeIn = "files/ui/FilesDesktop.cpp",
           .opener = MenuItem("Files", "Other", "Other", 'r', "UserLabel")},
          {.name = "SweepSummary",
           .caption = "Sweep Summary",
           .madeIn = "files/ui/FilesDesktop.cpp",
           .opener = MenuItem("Files", "Summary", "Sweep Summary", 'w', "UserLabel")}},
         "follows \"UserLabel\" as the window \"Other\""},
    };
    for (const auto& c : cases) {
        const std::string what = refusal(c.rows);
        SCOPED_TRACE(what);
        EXPECT_NE(what.find("\"Summary\" of the window \"SweepSummary\" (a row of "
                            "core/WindowTable.cpp)"),
                  std::string::npos);
        EXPECT_NE(what.find(c.reason), std::string::npos);
    }
    // Placed, it follows the item it names.
    std::vector<WindowRow> placed{summary};
    placed[0].opener.after = "SaveStatus";
    const std::vector<MenuItemDesign> items = MenuItems(placed);
    const auto at = std::find_if(items.begin(), items.end(), [](const MenuItemDesign& i) {
        return std::string_view(i.name) == "Summary";
    });
    ASSERT_NE(at, items.end());
    EXPECT_STREQ(std::prev(at)->name, "SaveStatus");
    EXPECT_EQ(items.size(), kMenuCommands.size() + 1);
}

// A keyboard-only user: Alt+letter opens a menu, the arrow keys go through
// its commands and on to the next menu, Enter or a command's letter runs it.
class MenuKeys : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        ASSERT_EQ(StartDemo(), StartUpResult::Started);
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }
    // A key as the window system delivers it: to the open menu, else to
    // the main window.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* popup = QApplication::activePopupWidget();
        QWindow* to = popup ? popup->windowHandle() : form().windowHandle();
        QTest::keyClick(to, key, modifiers);
        QApplication::processEvents();
    }
    static QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    static std::string Highlighted() {
        QMenu* menu = OpenMenu();
        if (!menu) return "no menu open";
        QAction* a = menu->activeAction();
        return menu->objectName().toStdString() + "/" +
               (a ? a->objectName().toStdString() : std::string("none"));
    }
    static Qt::Key KeyOf(char letter) {
        return Qt::Key(Qt::Key_A + (std::toupper(static_cast<unsigned char>(letter)) - 'A'));
    }
    void CloseMenus() {
        for (int i = 0; i < 3 && OpenMenu(); ++i)
            Press(Qt::Key_Escape);
        Press(Qt::Key_Escape); // the menu bar leaves its keyboard mode
    }
};

TEST_F(MenuKeys, AltAndTheArrowsReachEveryCommand) {
    for (const MenuDesign& m : kMenus) {
        SCOPED_TRACE(m.caption);
        Press(KeyOf(m.mnemonic), Qt::AltModifier);
        ASSERT_NE(OpenMenu(), nullptr);
        EXPECT_EQ(OpenMenu()->objectName(), m.name);
        CloseMenus();
        EXPECT_EQ(OpenMenu(), nullptr);
    }
    // From the first menu, down through each command and right to the next
    // menu, as far as the last command of the last menu.
    Press(KeyOf(kMenus[0].mnemonic), Qt::AltModifier);
    const std::vector<MenuItemDesign> items = MenuItems();
    const char* menu = items[0].menu;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItemDesign& item = items[i];
        if (i > 0) Press(std::string_view(item.menu) == menu ? Qt::Key_Down : Qt::Key_Right);
        menu = item.menu;
        EXPECT_EQ(Highlighted(), std::string(item.menu) + "/" + item.name);
    }
    CloseMenus();
}

TEST_F(MenuKeys, EnterAndTheLettersRunTheCommands) {
    // Help, About by the arrow and Enter.
    Press(Qt::Key_H, Qt::AltModifier);
    Press(Qt::Key_Down);
    ASSERT_EQ(Highlighted(), "UserHelp/About");
    host.shown.clear();
    Press(Qt::Key_Return);
    EXPECT_EQ(OpenMenu(), nullptr);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].caption, "VeskVNA 2 Control");

    // File, Save Status by its letter: the status file is written.
    const std::string status = home.File("keys.sta");
    host.files = {status};
    Press(Qt::Key_F, Qt::AltModifier);
    Press(Qt::Key_T);
    EXPECT_EQ(OpenMenu(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(status));

    // File, Exit by its letter: the question, then the program ends.
    host.shown.clear();
    Press(Qt::Key_F, Qt::AltModifier);
    Press(Qt::Key_X);
    EXPECT_TRUE(host.Showed("Close Program and Exit?"));
    EXPECT_TRUE(host.Ending());
}

} // namespace
} // namespace vesk::test
