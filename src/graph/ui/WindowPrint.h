#pragma once

// Printing a picture of a whole window (the "Print" buttons of the gain
// compression and AM-to-PM windows): the window is captured and painted on
// one page, as large as fits 80 % of the printable area.

#include <QImage>

#include <string>

class QPainter;
class QPrinter;
class QWidget;

namespace vesk {

// A picture of the window as it is drawn now.
QImage CaptureWindow(QWidget* window);

// Paints the picture on the printer's current page: 80 % of the printable
// width or height, its aspect kept (in physical size), a tenth of its printed
// size in from the top-left corner.
void FitPictureToPage(QPrinter& printer, QPainter& painter, const QImage& picture);

// The whole command: the printer dialog (unless a printer is given), the
// capture of `window` and one page. Answers "" when printed or cancelled,
// else what went wrong.
std::string PrintWindowCapture(QWidget* window, QPrinter* printer = nullptr);

} // namespace vesk
