// A screen reader's or switch tool's actions reach the program as the mouse
// and the keyboard do: the accessibility "Toggle" of an option button or a
// check box, and text set through the accessibility bus, change the
// program's record as a click or typing changes it, in every window. Those
// actions emit no click and no edit (Qt's QAccessibleButton toggles the
// button, QAccessibleLineEdit sets its text), so a window that listened to
// the gesture changed only the picture: "Load to live trace" ticked while
// the file went to memory, two active markers ticked, a calibration type
// that did nothing, "Place Active Marker" set to 600 while Apply placed the
// marker at 625 MHz.
#include "DesktopTestSupport.h"

#include "app/StateFiles.h"
#include "core/FilesWindowNames.h"
#include "core/SetupWindowNames.h"
#include "core/WindowTable.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/FilesState.h"
#include "core/records/WindowState.h"
#include "session/WindowStates.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vesk::test {
namespace {

QAccessibleInterface* Accessible(QObject* o) {
    return QAccessible::queryAccessibleInterface(o);
}

// The accessibility bus's "Toggle" of a check box or an option button, as a
// screen reader or switch tool sends it.
void AccessibleToggle(QAbstractButton* button) {
    QAccessibleInterface* a = Accessible(button);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->actionInterface(), nullptr);
    ASSERT_TRUE(
        a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()))
        << button->objectName().toStdString();
    a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

// Text set through the accessibility bus: the whole text replaced, as
// AT-SPI's SetTextContents does through the editable text interface.
void AccessibleSetText(QLineEdit* box, const QString& text) {
    QAccessibleInterface* a = Accessible(box);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->editableTextInterface(), nullptr);
    ASSERT_NE(a->textInterface(), nullptr);
    a->editableTextInterface()->replaceText(0, a->textInterface()->characterCount(), text);
}

// How a control is worked.
enum class Route { Mouse, Keyboard, Accessibility };

const char* RouteName(Route r) {
    switch (r) {
    case Route::Mouse:
        return "a mouse click and typing";
    case Route::Keyboard:
        return "Space and typing";
    case Route::Accessibility:
        return "the accessibility actions";
    }
    return "";
}

void Tick(Route route, QAbstractButton* button) {
    switch (route) {
    case Route::Mouse:
        // On the box or the round of the option, at its left.
        QTest::mouseClick(button, Qt::LeftButton, {},
                          QPoint(std::min(6, button->width() / 2), button->height() / 2));
        return;
    case Route::Keyboard:
        QTest::keyClick(button, Qt::Key_Space);
        return;
    case Route::Accessibility:
        AccessibleToggle(button);
        return;
    }
}

void Enter(Route route, QLineEdit* box, const QString& text) {
    if (route == Route::Accessibility) {
        AccessibleSetText(box, text);
        return;
    }
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

// The checkable controls and text boxes of `window` the user can work: its
// own (not a spin box's or a list's editor), enabled and shown, in the
// order the window holds them.
std::vector<QWidget*> Workable(QWidget* window) {
    std::vector<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isEnabled() || !w->isVisibleTo(window)) continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable())
            out.push_back(w);
        else if (auto* e = qobject_cast<QLineEdit*>(w);
                 e && !e->isReadOnly() && !qobject_cast<QAbstractSpinBox*>(e->parentWidget()) &&
                 !qobject_cast<QComboBox*>(e->parentWidget()))
            out.push_back(w);
    }
    return out;
}

// What the window shows of the program's record, each control's state and
// caption, after the program has shown its records again.
std::string Shown(QWidget* window) {
    std::string out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window) continue;
        std::string line = w->objectName().toStdString();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            line += " [" + b->text().toStdString() + "] " + (b->isChecked() ? "ticked" : "clear");
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            line += " \"" + e->text().toStdString() + "\"";
        else if (auto* c = qobject_cast<QComboBox*>(w))
            line += " entry " + std::to_string(c->currentIndex());
        else if (auto* l = qobject_cast<QLabel*>(w))
            line += " label \"" + l->text().toStdString() + "\"";
        else
            continue;
        out += line + (w->isEnabled() ? "" : " disabled") + "\n";
    }
    return out;
}

// The first line where two texts differ, with its neighbours.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const auto lineOf = [i](const std::string& t) {
        const std::size_t start = t.rfind('\n', i == 0 ? 0 : i - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        return t.substr(from, t.find('\n', i) - from);
    };
    return "\"" + lineOf(a) + "\" against \"" + lineOf(b) + "\"";
}

// One step of a walk: the control worked and what the program then held.
struct Step {
    std::string what;   // window, control and action
    std::string shown;  // the window's controls after a refresh
    std::string record; // the calibration and status file's text of the session
};

struct AccessibleActions : DesktopFixture {
    // Every window of the table in turn, shown (modeless: a modal window's
    // own loop would hold the test), each of its checkable controls and text
    // boxes worked by `route` once, in order, and what the program holds
    // after each. A window the program opens itself meanwhile (a modal box)
    // is closed as it opens, named in the step.
    std::vector<Step> Walk(Route route) {
        desktop.reset();
        OpenDesktop(nullptr);
        desktop->services().RegisterModal(kCalibration, [] {});
        EXPECT_EQ(StartDemo(), StartUpResult::Started);
        std::vector<Step> steps;
        std::string opened;
        QTimer closer;
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [&opened] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened += " opened " + modal->objectName().toStdString();
                modal->close();
            }
        });
        closer.start();
        for (const WindowRow& row : WindowRows()) {
            QWidget* window = TopLevel(row.name);
            if (!window || window == host.Window(kForm1)) continue;
            const Qt::WindowModality modality = window->windowModality();
            window->setWindowModality(Qt::NonModal);
            host.ShowWindow(row.name);
            window->show();
            // Each control by its name, found again at each step: a control
            // the walk disabled or hid is left.
            std::vector<QString> names;
            for (QWidget* w : Workable(window))
                names.push_back(w->objectName());
            int n = 0;
            for (const QString& name : names) {
                QWidget* w = nullptr;
                for (QWidget* c : Workable(window))
                    if (c->objectName() == name) w = c;
                if (!w) continue;
                std::string what = std::string(row.name) + " " + name.toStdString();
                opened.clear();
                if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                    what += b->isChecked() ? " (ticked) toggled" : " (clear) toggled";
                    Tick(route, b);
                } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
                    // A value of its own for each box, which a box of
                    // numbers takes.
                    const QString text = QString::number(7 + n++);
                    what += " given " + text.toStdString();
                    Enter(route, e, text);
                }
                QApplication::processEvents();
                host.RefreshWindows();
                steps.push_back({what + opened, Shown(window), CalFileText(S())});
            }
            window->hide();
            window->setWindowModality(modality);
        }
        closer.stop();
        return steps;
    }

    // The walk by `route` against the walk by mouse and typing: the same
    // controls worked, and after each the same record.
    void ExpectAlike(Route route) {
        const std::vector<Step> byHand = Walk(Route::Mouse);
        // The walk reaches the windows' controls (those users met among them).
        for (const char* window : {kLoadMeas, kMarkersSet, kCalibration, kDisplayPara})
            ASSERT_TRUE(std::any_of(byHand.begin(), byHand.end(),
                                    [window](const Step& s) {
                                        return s.what.rfind(std::string(window) + " ", 0) == 0;
                                    }))
                << window << "'s controls were not worked";
        const std::vector<Step> other = Walk(route);
        // The first difference in each window.
        std::string toldOf;
        for (std::size_t i = 0; i < byHand.size() && i < other.size(); ++i) {
            if (byHand[i].what != other[i].what) {
                ADD_FAILURE() << "step " << i << ": " << RouteName(Route::Mouse) << " worked \""
                              << byHand[i].what << "\", " << RouteName(route) << " \""
                              << other[i].what << "\"";
                return;
            }
            const std::string window = byHand[i].what.substr(0, byHand[i].what.find(' '));
            if (window == toldOf) continue;
            if (byHand[i].shown != other[i].shown) {
                ADD_FAILURE() << byHand[i].what << ": the window shows, after "
                              << RouteName(Route::Mouse) << " and after " << RouteName(route)
                              << ", " << FirstDifference(byHand[i].shown, other[i].shown);
                toldOf = window;
            } else if (byHand[i].record != other[i].record) {
                ADD_FAILURE() << byHand[i].what << ": the program's settings, after "
                              << RouteName(Route::Mouse) << " and after " << RouteName(route)
                              << ", " << FirstDifference(byHand[i].record, other[i].record);
                toldOf = window;
            }
        }
        EXPECT_EQ(byHand.size(), other.size());
    }
};

TEST_F(AccessibleActions, EveryControlOfEveryWindowActsAlikeByAccessibilityAndByMouse) {
    ExpectAlike(Route::Accessibility);
}

TEST_F(AccessibleActions, EveryControlOfEveryWindowActsAlikeByKeyboardAndByMouse) {
    ExpectAlike(Route::Keyboard);
}

// The cases users met, each through the window's own controls.
TEST_F(AccessibleActions, LoadToLiveTraceToggledLoadsToTheLiveTrace) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    Menu("LoadMeasFile");
    QWidget* w = TopLevel(kLoadMeas);
    ASSERT_TRUE(w && w->isVisible());
    auto* memory = Child<QAbstractButton>(w, "Option1");
    auto* live = Child<QAbstractButton>(w, "Option2");
    AccessibleToggle(live);
    EXPECT_EQ(S().files.LoadMeas.DestinationOption, 2);
    EXPECT_TRUE(live->isChecked());
    EXPECT_FALSE(memory->isChecked());
    AccessibleToggle(memory);
    EXPECT_EQ(S().files.LoadMeas.DestinationOption, 1);
    EXPECT_FALSE(live->isChecked());
}

TEST_F(AccessibleActions, AMarkerToggledIsTheOneActiveMarkerAndItsTypedPlaceIsWhereApplyPutsIt) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    Button("Cursors")->click();
    QWidget* markers = TopLevel(kMarkersSet);
    ASSERT_TRUE(markers && markers->isVisible());
    const MarkersSetState& w = S().windows.MarkersSet;
    const auto ticked = [markers] {
        std::vector<std::string> names;
        for (int n = 3; n <= 10; ++n) // Marker 1 .. Marker 8
            if (Child<QAbstractButton>(markers, QString("Option%1").arg(n).toLatin1())->isChecked())
                names.push_back("Option" + std::to_string(n));
        return names;
    };
    AccessibleToggle(Child<QAbstractButton>(markers, "Option4")); // Marker 2
    EXPECT_EQ(w.ActiveOption, 2);
    EXPECT_EQ(ticked(), std::vector<std::string>{"Option4"});

    // "Display Markers": Off, then On again; one of the two ticked.
    auto* on = Child<QAbstractButton>(markers, "Option1");
    auto* off = Child<QAbstractButton>(markers, "Option2");
    AccessibleToggle(off);
    EXPECT_EQ(w.DisplayOption, 2);
    EXPECT_FALSE(on->isChecked());
    AccessibleToggle(on);
    EXPECT_EQ(w.DisplayOption, 1);
    EXPECT_FALSE(off->isChecked());

    // "Place Active Marker" set to 600 (MHz) through the bus (its value set
    // whole, as a tool that does not edit text in place sets it), then Apply.
    Accessible(Child<QLineEdit>(markers, "Text1"))->setText(QAccessible::Value, "600");
    EXPECT_EQ(w.Text1, "600");
    Click(markers, "Command2");
    const SweepPlan& p = S().sweepPlan;
    const int at600 = int(std::floor((600e6 - p.StartFreq) / p.StepFreq + 0.5)) + 1;
    EXPECT_EQ(S().markers.MarkerSettings[1].Point, at600);
}

TEST_F(AccessibleActions, TheCalibrationWindowTakesItsTypeAndFormatFromAToggle) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    QWidget* cal = TopLevel(kCalibration);
    ASSERT_NE(cal, nullptr);
    cal->setWindowModality(Qt::NonModal); // a modal window's own loop would hold the test
    cal->show();
    const CalibrationWindowState& w = S().windows.Calibration;
    auto* s21 = Child<QAbstractButton>(cal, "Option4");
    ASSERT_FALSE(s21->isChecked());
    AccessibleToggle(s21);
    EXPECT_EQ(w.CalTypeOption, 4);
    EXPECT_TRUE(s21->isChecked());
    AccessibleToggle(Child<QAbstractButton>(cal, "Check1")); // "Centre/Span format"
    EXPECT_EQ(w.Check.at(1), 1);
    EXPECT_EQ(Child<QLabel>(cal, "Label1")->text().toStdString(), "Centre");
    EXPECT_EQ(Accessible(Child<QLineEdit>(cal, "Text1"))->text(QAccessible::Name).toStdString(),
              "Centre");
    cal->hide();
}

// Every option button is a radio button to an assistive tool, and a check
// box a check box; the sweep boxes of the Calibration window and the lists
// of the Display window are named by their labels, each list's entry its
// value.
TEST_F(AccessibleActions, OptionsAreRadioButtonsAndBoxesAndListsAreNamedByTheirLabels) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    for (const WindowRow& row : WindowRows()) {
        QWidget* window = TopLevel(row.name);
        if (!window || window == host.Window(kForm1)) continue;
        const Qt::WindowModality modality = window->windowModality();
        window->setWindowModality(Qt::NonModal);
        window->show();
        for (QRadioButton* option : window->findChildren<QRadioButton*>()) {
            EXPECT_EQ(Accessible(option)->role(), QAccessible::RadioButton)
                << row.name << " " << option->objectName().toStdString();
        }
        for (QCheckBox* box : window->findChildren<QCheckBox*>())
            EXPECT_EQ(Accessible(box)->role(), QAccessible::CheckBox)
                << row.name << " " << box->objectName().toStdString();
        window->hide();
        window->setWindowModality(modality);
    }

    const auto expectNames =
        [this](const char* windowName,
               std::initializer_list<std::pair<const char*, const char*>> names) {
            QWidget* window = TopLevel(windowName);
            ASSERT_NE(window, nullptr);
            window->setWindowModality(Qt::NonModal);
            window->show();
            for (const auto& [control, name] : names) {
                QAccessibleInterface* a = Accessible(Child<QWidget>(window, control));
                EXPECT_EQ(a->text(QAccessible::Name).toStdString(), name)
                    << windowName << " " << control;
                if (auto* list = qobject_cast<QComboBox*>(a->object())) {
                    EXPECT_EQ(a->text(QAccessible::Value).toStdString(),
                              list->currentText().toStdString())
                        << control;
                }
            }
            window->hide();
        };
    expectNames(kCalibration, {{"Text1", "Start"},
                               {"Text2", "Stop"},
                               {"Text3", "Step"},
                               {"Text6", "Level (dBm)"},
                               {"Text7", "Time /point (ms)"},
                               {"PntsCombo", "Sweep Points"}});
    expectNames(kDisplayPara, {{"ListParameters", "Parameter"},
                               {"ListGraphType", "Graph"},
                               {"ListUnits", "Units"},
                               {"ListRefPos", "Ref Position"},
                               {"ActChSel", "Select channel for marker readout"}});
}

} // namespace
} // namespace vesk::test
