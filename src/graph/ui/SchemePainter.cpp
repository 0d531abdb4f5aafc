/*
 * Puts the colour scheme on Qt widgets by changing their palettes. PaintWindowScheme walks every
 * descendant widget of one window. It first stores the original window colour of each control that
 * keeps its colour in a dynamic property, then applies one of three rules. QtSchemeTarget maps
 * scheme names to functions that return the widget. Its PaintWindow turns the scheme's integer
 * colours into QColor and passes the main window's highlighted-button map. A name that was never
 * registered is skipped silently.
 */
#include "graph/ui/SchemePainter.h"

#include "core/WindowNames.h"
#include "core/WindowTable.h"
#include "core/records/AppState.h"
#include "graph/ColourScheme.h"
#include "graph/ui/QtGraphCanvas.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace vesk {

namespace {

// Dynamic property holding a control's own window colour. It is written only once, so later
// repaints restore the original colour rather than an earlier scheme colour.
constexpr const char* kOwnColour = "veskOwnBackground";

bool IsPictureBox(QWidget* w) {
    return w->property(kPictureBoxProperty).toBool();
}

// Auto-fill is what makes the widget paint its palette's Window colour; without it a child shows
// its parent's background instead.
void SetBackground(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void SetButtonColour(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
}

// A control that keeps its colour keeps the one it had before the scheme
// first touched its window, whatever the window takes.
void KeepOwnColour(QWidget* w) {
    // Only the first call records a colour. For example, a label that was grey before the scheme
    // stays grey however many times its window is repainted in blue.
    QVariant own = w->property(kOwnColour);
    if (!own.isValid()) {
        own = w->palette().color(QPalette::Window);
        w->setProperty(kOwnColour, own);
    }
    SetBackground(w, own.value<QColor>());
}

QString Caption(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
}

// A control matches an entry by its object name, or by its caption text when it has a non-empty
// one.
bool Listed(const std::vector<std::string>& names, QWidget* w) {
    const std::string name = w->objectName().toStdString();
    const std::string caption = Caption(w).toStdString();
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        return n == name || (!caption.empty() && n == caption);
    });
}

// A frame of its own (a group box, a plain frame), not a label, a view or a
// picture box.
bool IsFrame(QWidget* w) {
    if (IsPictureBox(w)) return false;
    // The class name is compared exactly, so QFrame subclasses such as QLabel are not counted as
    // frames, as they would be with qobject_cast<QFrame*>.
    return qobject_cast<QGroupBox*>(w) || QString(w->metaObject()->className()) == "QFrame";
}

} // namespace

void PaintWindowScheme(QWidget* window, const WindowScheme& rule, const QColor& background,
                       const QColor& button, const std::map<std::string, bool>& highlighted,
                       const QColor& highlight) {
    if (!window) return;
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    // Controls that keep their colour are noted before anything changes.
    const bool labelsKeep = rule.Rule == SchemeRule::WindowAndFrameOnly;
    // Colours are recorded before any palette changes because a child inherits its parent's
    // palette. Once the window is painted, a label would already report the new background.
    for (QWidget* w : controls)
        if ((Listed(rule.Keep, w) || (labelsKeep && qobject_cast<QLabel*>(w))) &&
            !w->property(kOwnColour).isValid())
            w->setProperty(kOwnColour, w->palette().color(QPalette::Window));

    auto buttonColour = [&](QWidget* w) {
        // The highlight colour is used only for a name that is present in the map and mapped to
        // true; any other button gets the plain button colour.
        auto it = highlighted.find(w->objectName().toStdString());
        return it != highlighted.end() && it->second ? highlight : button;
    };

    switch (rule.Rule) {
    // Only push buttons change here, except those on the keep list and those captioned "Close";
    // the window's background is left alone.
    case SchemeRule::MeasuringButtonsOnly:
        for (QWidget* w : controls)
            if (qobject_cast<QPushButton*>(w) && !Listed(rule.Keep, w) &&
                static_cast<QPushButton*>(w)->text() != QStringLiteral("Close"))
                SetButtonColour(w, button);
        return;
    case SchemeRule::WindowAndFrameOnly:
        SetBackground(window, background);
        for (QWidget* w : controls) {
            if (IsFrame(w))
                SetBackground(w, background);
            else if (qobject_cast<QLabel*>(w))
                KeepOwnColour(w);
        }
        return;
    case SchemeRule::Whole:
        break;
    }

    // The order of the tests sets precedence: the background list beats the keep list, which beats
    // the button and frame rules.
    SetBackground(window, background);
    for (QWidget* w : controls) {
        if (Listed(rule.Background, w)) {
            SetBackground(w, background);
            // A tab control's page areas take it too.
            if (auto* tabs = qobject_cast<QTabWidget*>(w))
                for (int i = 0; i < tabs->count(); ++i)
                    SetBackground(tabs->widget(i), background);
        } else if (Listed(rule.Keep, w)) {
            KeepOwnColour(w);
        } else if (qobject_cast<QPushButton*>(w)) {
            SetButtonColour(w, buttonColour(w));
        } else if (IsFrame(w) || qobject_cast<QLabel*>(w) || qobject_cast<QRadioButton*>(w) ||
                   qobject_cast<QCheckBox*>(w)) {
            SetBackground(w, background);
        }
        // Text boxes, lists, pictures, status and progress bars keep theirs.
    }
}

void QtSchemeTarget::Register(const std::string& name, std::function<QWidget*()> window) {
    // Registering a name again replaces the earlier function.
    windows_[name] = std::move(window);
}

const WindowRow& MakeRowWindow(const std::string& name, QWidget* window) {
    const WindowRow& row = RowOfWindow(name);
    // The Qt::Window flag makes the widget a top-level window even when it has a parent.
    window->setWindowFlag(Qt::Window, true);
    window->setWindowTitle(QString::fromUtf8(row.caption));
    return row;
}

const WindowRow& RegisterRowWindow(QtSchemeTarget& scheme, const std::string& name,
                                   QWidget* window) {
    const WindowRow& row = MakeRowWindow(name, window);
    // Only rows marked as painted are registered, under the row's scheme name, so other rows are
    // never passed to PaintWindow.
    if (row.paint.painted) scheme.Register(row.SchemeName(), [window] { return window; });
    return row;
}

std::vector<std::string> QtSchemeTarget::Names() const {
    std::vector<std::string> names;
    // The names come back in the map's sorted order.
    for (const auto& entry : windows_)
        names.push_back(entry.first);
    return names;
}

void QtSchemeTarget::PaintWindow(const WindowScheme& window, std::int32_t background,
                                 std::int32_t button) {
    auto it = windows_.find(window.Name);
    if (it == windows_.end() || !it->second) return;
    // The function is called on every paint, so it may create the window at that moment.
    QWidget* w = it->second();
    // Only the main window passes its highlighted map; every other window gets an empty one, so
    // all its buttons take the button colour.
    const bool main = window.Name == kForm1;
    PaintWindowScheme(w, window, ColourToQColor(background), ColourToQColor(button),
                      main ? session_.form1.ButtonHighlighted : std::map<std::string, bool>{},
                      ColourToQColor(session_.colourScheme.ColHighlight));
}

void QtSchemeTarget::ColourFormUpdate() {
    // Each update call forwards to its callback when one is set and does nothing otherwise.
    if (OnColourFormUpdate) OnColourFormUpdate();
}

void QtSchemeTarget::UpdateDisplayButtons() {
    if (OnUpdateDisplayButtons) OnUpdateDisplayButtons();
}

void QtSchemeTarget::UpdateTrigButtons() {
    if (OnUpdateTrigButtons) OnUpdateTrigButtons();
}

} // namespace vesk
