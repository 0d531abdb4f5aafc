#include "setup/ui/SetupWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace vesk {

namespace {
template <typename W> W* Named(W* w, const char* name, const QString& tip) {
    w->setObjectName(QString::fromLatin1(name));
    if (!tip.isEmpty()) w->setToolTip(tip);
    return w;
}
} // namespace

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& caption,
                         const QString& tip) {
    return Named(new QPushButton(caption, parent), name, tip);
}

QCheckBox* NamedCheck(QWidget* parent, const char* name, const QString& caption,
                      const QString& tip) {
    return Named(new QCheckBox(caption, parent), name, tip);
}

QRadioButton* NamedOption(QWidget* parent, const char* name, const QString& caption,
                          const QString& tip) {
    auto* option = Named(new QRadioButton(caption, parent), name, tip);
    // The record says which option of a group is selected; the view never
    // lets Qt clear one on its own.
    option->setAutoExclusive(false);
    return option;
}

QLineEdit* NamedText(QWidget* parent, const char* name, const QString& tip) {
    return Named(new QLineEdit(parent), name, tip);
}

QComboBox* NamedList(QWidget* parent, const char* name, const QStringList& entries,
                     const QString& tip) {
    auto* list = Named(new QComboBox(parent), name, tip);
    list->addItems(entries);
    return list;
}

QGroupBox* NamedFrame(QWidget* parent, const char* name, const QString& caption) {
    return Named(new QGroupBox(caption, parent), name, {});
}

void BindText(QLineEdit* box, std::string& target, std::function<void()> after) {
    QObject::connect(box, &QLineEdit::textEdited, box,
                     [&target, after = std::move(after)](const QString& text) {
                         target = text.toStdString();
                         if (after) after();
                     });
}

void ShowText(QLineEdit* box, const std::string& text) {
    const QString t = QString::fromStdString(text);
    if (box->text() == t) return;
    const QSignalBlocker block(box);
    box->setText(t);
}

void ShowCheck(QCheckBox* box, int value) {
    const QSignalBlocker block(box);
    box->setCheckState(value == 1   ? Qt::Checked
                       : value == 2 ? Qt::PartiallyChecked
                                    : Qt::Unchecked);
}

void ShowOption(QRadioButton* option, bool selected) {
    const QSignalBlocker block(option);
    option->setChecked(selected);
}

void ShowEntry(QComboBox* list, int entry) {
    const QSignalBlocker block(list);
    list->setCurrentIndex(entry);
}

} // namespace vesk
