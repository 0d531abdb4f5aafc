#pragma once

// Small helpers the set-up windows build their controls with: each control
// named after its VB name (objectName), and setters that show a record's
// value without running the control's action (core/ui/ControlBinding.h,
// through which the windows bind their controls).

#include <QString>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace vesk {

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& caption,
                         const QString& tip = {});
QCheckBox* NamedCheck(QWidget* parent, const char* name, const QString& caption,
                      const QString& tip = {});
QRadioButton* NamedOption(QWidget* parent, const char* name, const QString& caption,
                          const QString& tip = {});
QLineEdit* NamedText(QWidget* parent, const char* name, const QString& tip = {});
QComboBox* NamedList(QWidget* parent, const char* name, const QStringList& entries,
                     const QString& tip = {});
QGroupBox* NamedFrame(QWidget* parent, const char* name, const QString& caption);

// Text the user changes (typed, or set by an assistive tool) goes into
// `target`.
void BindText(QLineEdit* box, std::string& target, std::function<void()> after = {});

// A record's values shown without signals; a text box keeps its cursor when
// its text is unchanged.
void ShowText(QLineEdit* box, const std::string& text);
void ShowCheck(QCheckBox* box, int value);
void ShowOption(QRadioButton* option, bool selected);
void ShowEntry(QComboBox* list, int entry);

} // namespace vesk
