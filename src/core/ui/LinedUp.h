#pragma once

// Captions drawn without their leading blanks, so that " 1: Attenuator"
// lines up with "2: Bandpass filter" under it and " P1dB (dBm)" with
// "Gain (dB)": a blank the caption keeps as its text (what the program and
// its files hold) would show it a blank's width to the right of the others.
// Each keeps its text, blanks included, and its size for it.

#include <QLabel>
#include <QRadioButton>

namespace vesk {

// `text` without its leading blanks.
QString WithoutLeadingBlanks(QString text);

class LinedUpOption final : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A label of plain text on one line.
class LinedUpLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vesk
