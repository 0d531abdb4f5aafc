#include "core/ui/ControlBinding.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

namespace vesk {

namespace {

// The control the program is showing a value in now, on the window system's
// thread (the only one with windows): its bound action does not run.
thread_local const QObject* showing = nullptr;

bool ShownByProgramNow(const QObject* control) {
    return showing == control;
}

// A list as an assistive tool sees it: Qt's list, but named by its label
// (else its tip), where Qt on Linux names it by the entry it shows. Its
// value is that entry; its child the list of entries it pops up (and its
// text box, if the user may type in it); its actions pop that list up or
// down.
class NamedListAccessible final : public QAccessibleWidget {
public:
    explicit NamedListAccessible(QComboBox* list)
        : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return List()->isEditable() && List()->lineEdit() ? List()->lineEdit()->text()
                                                              : List()->currentText();
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) text = List()->toolTip();
        if (t == QAccessible::Name && text.isEmpty()) text = List()->currentText();
        return text;
    }
    int childCount() const override { return Children().size(); }
    QAccessibleInterface* child(int index) const override {
        const QList<QObject*> children = Children();
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children[index])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(Children().indexOf(child->object())) : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = List()->view()->isVisible();
        state.editable = List()->isEditable();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction())
            return QAccessibleWidget::doAction(action);
        if (List()->view()->isVisible())
            List()->hidePopup();
        else
            List()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* List() const { return static_cast<QComboBox*>(object()); }
    QList<QObject*> Children() const {
        QList<QObject*> children{List()->view()};
        if (List()->isEditable() && List()->lineEdit()) children << List()->lineEdit();
        return children;
    }
};

constexpr char kNamedListProperty[] = "veskNamedList";

} // namespace

void ShowByProgram(QObject* control, const std::function<void()>& show) {
    const QObject* before = showing;
    showing = control;
    struct Restore {
        const QObject* before;
        ~Restore() { showing = before; }
    } restore{before};
    show();
}

void OnTicked(QCheckBox* box, QObject* context, std::function<void(bool)> act) {
    // stateChanged, not toggled: a box shown greyed (partly ticked) and then
    // ticked stays "checked" to Qt and toggles nothing.
    QObject::connect(box, &QCheckBox::stateChanged, context, [box, act = std::move(act)](int) {
        if (!ShownByProgramNow(box)) act(box->isChecked());
    });
}

void OnChosen(QRadioButton* option, QObject* context, std::function<void()> act) {
    // Auto-exclusive, as Qt makes an option: a radio button to an assistive
    // tool, and the arrow keys choose the next option of its group.
    option->setAutoExclusive(true);
    QObject::connect(option, &QAbstractButton::toggled, context,
                     [option, act = std::move(act)](bool chosen) {
                         // The option cleared as another is chosen is that
                         // other's action.
                         if (chosen && !ShownByProgramNow(option)) act();
                     });
}

void OnTextChanged(QLineEdit* box, QObject* context, std::function<void(const QString&)> act) {
    QObject::connect(box, &QLineEdit::textChanged, context,
                     [box, act = std::move(act)](const QString& text) {
                         if (!ShownByProgramNow(box)) act(text);
                     });
}

void OnEntryChosen(QComboBox* list, QObject* context, std::function<void(int)> act) {
    QObject::connect(list, &QComboBox::currentIndexChanged, context,
                     [list, act = std::move(act)](int entry) {
                         if (entry >= 0 && !ShownByProgramNow(list)) act(entry);
                     });
}

void ShowTicked(QCheckBox* box, bool ticked) {
    ShowCheckState(box, ticked ? 1 : 0);
}

void ShowCheckState(QCheckBox* box, int value) {
    const Qt::CheckState state = value == 1   ? Qt::Checked
                                 : value == 2 ? Qt::PartiallyChecked
                                              : Qt::Unchecked;
    if (box->checkState() == state) return;
    ShowByProgram(box, [&] { box->setCheckState(state); });
}

void ShowChosen(QRadioButton* option, bool chosen) {
    if (option->isChecked() == chosen) return;
    ShowByProgram(option, [&] {
        // Qt clears an auto-exclusive option only as another is chosen; the
        // record may choose none.
        const bool exclusive = option->autoExclusive();
        if (!chosen) option->setAutoExclusive(false);
        option->setChecked(chosen);
        option->setAutoExclusive(exclusive);
    });
}

void ShowBoxText(QLineEdit* box, const QString& text) {
    if (box->text() == text) return;
    ShowByProgram(box, [&] { box->setText(text); });
}

void ShowListEntry(QComboBox* list, int entry) {
    if (list->currentIndex() == entry) return;
    const QSignalBlocker block(list);
    ShowByProgram(list, [&] { list->setCurrentIndex(entry); });
}

void NameByLabel(QLabel* label, QWidget* control) {
    label->setBuddy(control);
}

void NameListsByWhatTheyChoose(QWidget* window) {
    for (QComboBox* list : window->findChildren<QComboBox*>()) {
        if (list->property(kNamedListProperty).toBool()) continue;
        list->setProperty(kNamedListProperty, true);
        // Qt's own, if a tool asked for it before, goes first: the cache
        // holds one for each list, and deletes it with the list.
        if (QAccessibleInterface* own = QAccessible::queryAccessibleInterface(list))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(own));
        QAccessible::registerAccessibleInterface(new NamedListAccessible(list));
    }
}

} // namespace vesk
