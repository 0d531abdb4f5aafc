#pragma once

// Printing a picture of a whole window (the "Print" buttons of the gain
// compression and AM-to-PM windows): the window is captured and painted on
// one page, as large as fits 80 % of the printable area.

#include <QImage>

#include <string>

class QPainter;
class QPrintDialog;
class QPrinter;
class QWidget;

namespace vesk {

// A picture of the window as it is drawn now.
QImage CaptureWindow(QWidget* window);

// Paints the picture on the printer's current page: 80 % of the printable
// width or height, its aspect kept (in physical size), a tenth of its printed
// size in from the top-left corner.
void FitPictureToPage(QPrinter& printer, QPainter& painter, const QImage& picture);

// Has the printer dialog propose print.pdf in `folder` (the folder the
// program's file dialogs open in) for "Print to File", not in the home
// folder; a file the printer already names (the user's earlier choice)
// stays.
void ProposePrintFile(QPrintDialog& dialog, const QPrinter& printer, const std::string& folder);

// The whole command: the printer dialog (unless a printer is given, its
// file proposed in `fileFolder`), the capture of `window` and one page.
// Answers "" when printed or cancelled, else what went wrong.
std::string PrintWindowCapture(QWidget* window, QPrinter* printer = nullptr,
                               const std::string& fileFolder = {});

} // namespace vesk
