#pragma once

// Printing a picture of a whole window (the "Print" buttons of the gain
// compression and AM-to-PM windows): the window is captured and painted on
// one page, as large as fits 80 % of the printable area.

#include <QImage>
#include <QString>

#include <functional>
#include <string>

class QPagedPaintDevice;
class QPaintDevice;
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
void FitPictureToPage(QPaintDevice& page, QPainter& painter, const QImage& picture);

// Paints on the printer's pages with paint(device, painter), the painter
// begun on the device. A printer that prints to a file ("Print to File
// (PDF)") never opens that file itself: the pages go to a PDF in memory with
// the printer's page layout, resolution and document name, which
// ReplaceFileContents saves as every file of the program is saved, so a
// named pipe, a device or a folder at that name is refused at once, never
// waited on, and a failed save keeps the old file. Answers "", `failed` when
// the painting failed, or what went wrong ("Cannot save <file>: ...").
std::string PrintPages(QPrinter& printer, const std::string& failed,
                       const std::function<void(QPagedPaintDevice&, QPainter&)>& paint);

// Has the printer dialog propose print.pdf in `folder` (the folder the
// program's file dialogs open in) for "Print to File", not in the home
// folder; a file the printer already names (the user's earlier choice)
// stays.
void ProposePrintFile(QPrintDialog& dialog, const QPrinter& printer, const std::string& folder);

// The name of the printer dialog's box for its output file (a QLineEdit),
// which the program fills and checks.
inline constexpr const char* kPrintFileBox = "filename";

// The file a print to `typed` writes: the dialog's printer takes a relative
// name as relative to the home folder, not to the working folder.
QString PrintFileAsWritten(const QString& typed);

// Shows the printer dialog modally and answers as exec() does. Its Print
// button first looks at the output file of a print to a file as a save
// does, without opening it, where the print will write it (a relative name
// in the home folder): a named pipe, a device, a socket or a folder there,
// or a name in a folder that does not exist, is refused in a message box
// over the dialog at once, and the dialog stays open. Only then does the dialog check the file
// itself (by opening it to append, a wait without end on a pipe nobody reads), given the name as
// written. A dialog without that box is shown unchecked, which the
// program's log says once.
int ExecPrintDialog(QPrintDialog& dialog);

// The whole command: the printer dialog (unless a printer is given, its
// file proposed in `fileFolder`), the capture of `window` and one page.
// Answers "" when printed or cancelled, else what went wrong.
std::string PrintWindowCapture(QWidget* window, QPrinter* printer = nullptr,
                               const std::string& fileFolder = {});

} // namespace vesk
