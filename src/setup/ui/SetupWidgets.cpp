/*
 * Builds each control with its parent and sets its objectName from a Latin-1 name. A tool tip is
 * set only when one is given. The Show and Bind helpers pass their values on to the ControlBinding
 * functions.
 */
#include "setup/ui/SetupWidgets.h"

#include "core/ui/ControlBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace vesk {

namespace {
// An empty tip leaves the widget's tool tip unset. The widget comes back with its own type W, so
// each factory returns the exact control class.
template <typename W> W* Named(W* w, const char* name, const QString& tip) {
    w->setObjectName(QString::fromLatin1(name));
    if (!tip.isEmpty()) w->setToolTip(tip);
    return w;
}
} // namespace

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& caption,
                         const QString& tip) {
    // The new control belongs to its parent through Qt's parent-child ownership, and callers keep
    // only the pointer.
    return Named(new QPushButton(caption, parent), name, tip);
}

QCheckBox* NamedCheck(QWidget* parent, const char* name, const QString& caption,
                      const QString& tip) {
    return Named(new QCheckBox(caption, parent), name, tip);
}

QRadioButton* NamedOption(QWidget* parent, const char* name, const QString& caption,
                          const QString& tip) {
    return Named(new QRadioButton(caption, parent), name, tip);
}

QLineEdit* NamedText(QWidget* parent, const char* name, const QString& tip) {
    return Named(new QLineEdit(parent), name, tip);
}

QComboBox* NamedList(QWidget* parent, const char* name, const QStringList& entries,
                     const QString& tip) {
    auto* list = Named(new QComboBox(parent), name, tip);
    // Entries are added in order, so list index i holds entries[i].
    list->addItems(entries);
    return list;
}

QGroupBox* NamedFrame(QWidget* parent, const char* name, const QString& caption) {
    return Named(new QGroupBox(caption, parent), name, {});
}

// The handler keeps target by reference, so the string must outlive the box. The box is the
// connection's context, so the connection goes away with the box. after, when set, runs after each
// store.
void BindText(QLineEdit* box, std::string& target, std::function<void()> after) {
    OnTextChanged(box, box, [&target, after = std::move(after)](const QString& text) {
        target = text.toStdString();
        if (after) after();
    });
}

void ShowText(QLineEdit* box, const std::string& text) {
    ShowBoxText(box, QString::fromStdString(text));
}

void ShowCheck(QCheckBox* box, int value) {
    ShowCheckState(box, value);
}

void ShowOption(QRadioButton* option, bool selected) {
    ShowChosen(option, selected);
}

void ShowEntry(QComboBox* list, int entry) {
    ShowListEntry(list, entry);
}

} // namespace vesk
