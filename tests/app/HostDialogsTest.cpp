// The host's file dialogs and message boxes as the user meets them: the
// filter the window asks for preselected, the filter's suffix added to a
// name typed without one, and Esc or the close box doing what the box's
// buttons allow.
#include "DesktopTestSupport.h"
#include "core/CalibrationWindowNames.h"
#include "core/FilesWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/TraceState.h"
#include "core/saveload/FileErrors.h"
#include "instrument/DemoState.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include <sys/stat.h>
#include <unistd.h>

namespace vesk::test {
namespace {

// What the user saw in a file dialog.
struct DialogSeen {
    QString title;
    QStringList filters; // as the filter box lists them
    QString selected;    // the one selected when it opened
};

// Answers the next file dialog as a user does: picks the filter entry
// `pick` (1-based; 0 keeps the one selected), types `name` and accepts; no
// name cancels.
void AnswerFileDialog(QObject* owner, DialogSeen& seen, int pick, const QString& name) {
    auto* timer = new QTimer(owner);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &seen, pick, name] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        seen.title = dialog->windowTitle();
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->count(); ++i)
            seen.filters << combo->itemText(i);
        seen.selected = combo->currentText();
        if (pick > 0) {
            // Chosen as the filter box reports a user's choice.
            combo->setCurrentIndex(pick - 1);
            emit combo->activated(pick - 1);
            emit combo->textActivated(combo->currentText());
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        QMetaObject::invokeMethod(dialog, name.isEmpty() ? "reject" : "accept");
    });
    timer->start();
}

struct HostDialogsTest : DesktopFixture {
    void SetUp() override {
        DesktopFixture::SetUp();
        ASSERT_EQ(StartDemo(), StartUpResult::Started);
        host.realFileDialogs = true;
    }
    QString UserFile(const char* name) {
        return QString::fromStdString(S().paths.UserDataDir) + "/" + name;
    }
};

TEST_F(HostDialogsTest, SaveDialogsPreselectTheirFilterAndAddItsSuffix) {
    struct Case {
        const char* what;
        std::function<void(HostDialogsTest&)> save; // runs the save up to its dialog
        std::function<QString(HostDialogsTest&)> folder;
        int pick; // filter entry the user picks; 0 keeps the preselected one
        const char* typed;
        const char* selected; // the entry preselected
        const char* written;  // the file that appears
    };
    const auto userData = [](HostDialogsTest& t) {
        return QString::fromStdString(t.S().paths.UserDataDir);
    };
    const auto kits = [](HostDialogsTest& t) {
        return QString::fromStdString(t.S().paths.CalKitDir);
    };
    const auto saveMeas = [](const char* option) {
        return [option](HostDialogsTest& t) {
            t.WhenModal(kSaveMeas, [option](QDialog* w) {
                Child<QRadioButton>(w, option)->click();
                Click(w, "Command1"); // Save: the file dialog comes and goes
                if (w->isVisible()) Click(w, "Command2");
            });
            t.Menu("SaveMeasurements");
        };
    };
    const Case cases[] = {
        {"Save Cal and Status", [](HostDialogsTest& t) { t.Menu("SaveCal"); }, userData, 0,
         "mystate", "cal_files(*.cal)", "mystate.cal"},
        {"Save Status", [](HostDialogsTest& t) { t.Menu("SaveStatus"); }, userData, 0, "mystatus",
         "sta_files(*.sta)", "mystatus.sta"},
        {"Save Cal and Status, All Files", [](HostDialogsTest& t) { t.Menu("SaveCal"); }, userData,
         1, "plainname", "cal_files(*.cal)", "plainname"},
        {"a typed suffix kept", [](HostDialogsTest& t) { t.Menu("SaveCal"); }, userData, 0,
         "typed.state", "cal_files(*.cal)", "typed.state"},
        {"Touchstone (S2p)", saveMeas("Option3"), userData, 0, "bp2", "spara_files(*.s2p)",
         "bp2.s2p"},
        {"Touchstone (S1p)", saveMeas("Option5"), userData, 0, "lp1", "spara_files(*.s1p)",
         "lp1.s1p"},
        {"LogMag+Phase", saveMeas("Option4"), userData, 0, "table", "data_files(*.dat)",
         "table.dat"},
        {"kit editor", [](HostDialogsTest&) { Click(TopLevel(kNewCalKit), "Command2"); }, kits, 0,
         "mykit", "kit_files(*.kit)", "mykit.kit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogSeen seen;
        const QString folder = c.folder(*this);
        QDir().mkpath(folder);
        AnswerFileDialog(&form(), seen, c.pick, folder + "/" + c.typed);
        c.save(*this);
        EXPECT_EQ(seen.selected, c.selected);
        ASSERT_EQ(seen.filters.size(), 2);
        EXPECT_EQ(seen.filters[0], "All Files (*.*)");
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + c.written)) << c.written;
        if (QString(c.written) != c.typed) {
            EXPECT_FALSE(QFileInfo::exists(folder + "/" + c.typed));
        }
    }
}

TEST_F(HostDialogsTest, LoadTouchstoneDataOpensOnItsSecondFilter) {
    DialogSeen seen;
    AnswerFileDialog(&form(), seen, 0, QString());
    auto* window = host.Window(kLoadMeas);
    ASSERT_NE(window, nullptr);
    Click(window, "Command1");
    EXPECT_EQ(seen.title, "Load Touchstone Data");
    EXPECT_EQ(seen.filters, (QStringList{"All Files (*.*)", "spara_files(*.s?p)"}));
    EXPECT_EQ(seen.selected, "spara_files(*.s?p)");
}

// After a file is loaded from Load Touchstone Data through its dialog, the
// keys are that window's again (its Select Data File the default), for the
// next file, not the main window's.
TEST_F(HostDialogsTest, LoadTouchstoneDataHasTheFocusBackAfterALoad) {
    // All four parameters over every plan: a load that says nothing.
    const QString file = QString::fromStdString(S().paths.UserDataDir) + "/two.s2p";
    QDir().mkpath(QFileInfo(file).path());
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("# MHZ S RI R 50\n0  0.5 0  0.5 0  0.5 0  0.5 0\n"
               "100000  0.5 0  0.5 0  0.5 0  0.5 0\n");
    text.close();
    host.shown.clear();
    Menu("LoadMeasFile");
    auto* window = host.Window(kLoadMeas);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    DialogSeen seen;
    AnswerFileDialog(&form(), seen, 0, file);
    form().activateWindow(); // as the file dialog leaves it
    Click(window, "Command1");
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.shown.empty()) << host.shown[0].text;
    EXPECT_TRUE(S().traces.MemoryStored);
    EXPECT_EQ(QApplication::activeWindow(), window);
}

// A save dialog refuses what a save could not write, a named pipe or a
// device (here through a link), when its Save button is pressed and before
// it asks whether to replace it; it stays open, and a plain file's name then
// saves. A folder's name opens the folder and a link to a plain file is
// asked about as the file is, neither refused.
TEST_F(HostDialogsTest, SaveDialogsRefuseAPipeOrADeviceBeforeAskingToReplaceIt) {
    const QString folder = QString::fromStdString(S().paths.UserDataDir);
    QDir().mkpath(folder);
    const std::string pipe = (folder + "/pipe.cal").toStdString();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", (folder + "/device.cal").toStdString().c_str()), 0);
    ASSERT_TRUE(QDir().mkpath(folder + "/folder"));
    QFile plain(folder + "/plain.cal");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_EQ(::symlink("plain.cal", (folder + "/link.cal").toStdString().c_str()), 0);
    const struct {
        const char* typed;
        std::string boxes; // the boxes over the dialog, in order
    } cases[] = {
        {"pipe", "Cannot save " + ShownFileName(pipe) + ": it is a named pipe, not a plain file"},
        {"device", "Cannot save /dev/null: it is a device, not a plain file"},
        {"folder", ""},
        {"link", "link.cal already exists.\nDo you want to replace it?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QStringList boxes;
        bool stayed = false;
        const QString typed = folder + "/" + c.typed;
        QTimer::singleShot(0, [&boxes, &stayed, typed] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QPointer<QFileDialog> alive(dialog);
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(edit, nullptr);
            ASSERT_NE(buttons, nullptr);
            // Each box that comes over the dialog, told by its text once it
            // is up, closed with its default button.
            auto* watch = new QTimer(dialog);
            watch->setInterval(0);
            QObject::connect(watch, &QTimer::timeout, watch, [&boxes] {
                auto* over = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!over) return;
                boxes << over->text();
                over->defaultButton()->click();
            });
            watch->start();
            edit->setText(typed);
            buttons->button(QDialogButtonBox::Save)->click();
            stayed = alive && alive->isVisible();
            if (!stayed) return;
            // The dialog selected the file the name matched; typing with the
            // focus in the box for the name lets go of it, which the focus
            // offscreen does not.
            auto* files = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            ASSERT_NE(files, nullptr);
            files->clearSelection();
            edit->setText(typed + "-plain");
            buttons->button(QDialogButtonBox::Save)->click();
            if (alive && alive->isVisible()) alive->reject();
        });
        Menu("SaveCal");
        EXPECT_EQ(boxes.join(QLatin1String(" | ")).toStdString(), c.boxes);
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(QFileInfo(typed + "-plain.cal").isFile());
    }
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

// What a box answers when the user presses Esc or its close box, then (if it
// is still open) its default button.
struct EscapeOutcome {
    bool closedByEsc = false;
    bool closedByCloseBox = false;
    MsgResult answer = MsgResult::OK;
};

EscapeOutcome PressEscape(DesktopHost& host, MsgButtons buttons, bool tryCloseBox) {
    EscapeOutcome out;
    QTimer::singleShot(0, [&out, tryCloseBox] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QPointer<QMessageBox> alive(box);
        if (tryCloseBox)
            box->close();
        else
            QTest::keyClick(box, Qt::Key_Escape);
        QCoreApplication::processEvents();
        const bool closed = !alive || !alive->isVisible();
        (tryCloseBox ? out.closedByCloseBox : out.closedByEsc) = closed;
        if (!closed) alive->defaultButton()->click();
    });
    out.answer = host.MsgBox("Question?", "Box", buttons, MsgIcon::Question);
    return out;
}

TEST_F(DesktopFixture, EscAndTheCloseBoxAnswerCancelOrDoNothing) {
    struct Case {
        MsgButtons buttons;
        std::optional<MsgResult> escape; // none: Esc leaves the box open
        MsgResult first;                 // the default button, pressed when it stays
    };
    const Case cases[] = {
        {MsgButtons::OK, MsgResult::OK, MsgResult::OK},
        {MsgButtons::OKCancel, MsgResult::Cancel, MsgResult::OK},
        {MsgButtons::AbortRetryIgnore, std::nullopt, MsgResult::Abort},
        {MsgButtons::YesNoCancel, MsgResult::Cancel, MsgResult::Yes},
        {MsgButtons::YesNo, std::nullopt, MsgResult::Yes},
        {MsgButtons::RetryCancel, MsgResult::Cancel, MsgResult::Retry},
        {MsgButtons::YesNoEscNo, MsgResult::No, MsgResult::Yes},
    };
    host.realBoxes = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.buttons));
        EXPECT_EQ(EscapeAnswer(c.buttons), c.escape);
        for (bool closeBox : {false, true}) {
            const EscapeOutcome out = PressEscape(host, c.buttons, closeBox);
            EXPECT_EQ(closeBox ? out.closedByCloseBox : out.closedByEsc, c.escape.has_value());
            EXPECT_EQ(out.answer, c.escape.value_or(c.first));
        }
    }
}

// File, Exit: Esc on "Close Program and Exit?" answers No, and the program
// runs on with its periodic timer; Yes still ends it.
TEST_F(DesktopFixture, EscOnTheExitQuestionAnswersNo) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    host.realBoxes = true;
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Esc" : "Yes");
        bool asked = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            asked = box->text() == "Close Program and Exit?";
            if (escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(QMessageBox::Yes)->click();
        });
        Menu("Exit");
        EXPECT_TRUE(asked);
        EXPECT_EQ(host.Ending(), !escape);
        if (escape) {
            EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));
        }
    }
}

TEST_F(DesktopFixture, EscOnNoInstrumentFoundLeavesTheBoxUp) {
    WriteDemoFolder(desktop->services().ProgramFolder() + "/Demo");
    host.realBoxes = true;
    bool stayed = false;
    auto* timer = new QTimer(&form());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &stayed] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->text().startsWith("No instrument found")) return;
        timer->stop();
        timer->deleteLater();
        QPointer<QMessageBox> alive(box);
        QTest::keyClick(box, Qt::Key_Escape);
        QCoreApplication::processEvents();
        stayed = alive && alive->isVisible();
        if (!stayed) return;
        alive->button(QMessageBox::Ignore)->click();
    });
    timer->start();
    // "Going into demo mode." follows, then the chooser.
    auto* okay = new QTimer(&form());
    okay->setInterval(0);
    QObject::connect(okay, &QTimer::timeout, okay, [okay] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->text().startsWith("Going into demo")) return;
        okay->stop();
        okay->deleteLater();
        box->button(QMessageBox::Ok)->click();
    });
    okay->start();
    PickDemoWhenAsked(2);
    EXPECT_EQ(desktop->Start(), StartUpResult::Started);
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(host.Ending());
    EXPECT_EQ(S().demoState.DemoSet, 2);
}

} // namespace
} // namespace vesk::test
