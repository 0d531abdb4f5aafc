#include "graph/ui/WindowPrint.h"

#include "core/saveload/FileErrors.h"
#include "core/saveload/FileReplace.h"
#include "core/ui/FileDialogs.h"
#include "core/ui/MessageBoxes.h"
#include "graph/HardCopy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <memory>

namespace vesk {

QImage CaptureWindow(QWidget* window) {
    if (!window) return {};
    QImage image = window->grab().toImage();
    // Keep the window's physical size with the picture.
    const double dotsPerMetreX = window->logicalDpiX() / 0.0254;
    const double dotsPerMetreY = window->logicalDpiY() / 0.0254;
    image.setDotsPerMeterX(int(std::lround(dotsPerMetreX * image.devicePixelRatio())));
    image.setDotsPerMeterY(int(std::lround(dotsPerMetreY * image.devicePixelRatio())));
    return image;
}

void FitPictureToPage(QPaintDevice& printer, QPainter& painter, const QImage& picture) {
    if (picture.isNull() || printer.logicalDpiX() <= 0 || printer.logicalDpiY() <= 0) return;
    // Both sizes in millimetres, so that the aspect is the physical one.
    const double pictureW = picture.width() * 1000.0 / std::max(1, picture.dotsPerMeterX());
    const double pictureH = picture.height() * 1000.0 / std::max(1, picture.dotsPerMeterY());
    const double mmPerDotX = 25.4 / printer.logicalDpiX();
    const double mmPerDotY = 25.4 / printer.logicalDpiY();
    const PictureRect r = FitPictureRect(pictureW, pictureH, printer.width() * mmPerDotX,
                                         printer.height() * mmPerDotY);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.drawImage(
        QRectF(r.X / mmPerDotX, r.Y / mmPerDotY, r.Width / mmPerDotX, r.Height / mmPerDotY),
        picture);
}

void ProposePrintFile(QPrintDialog& dialog, const QPrinter& printer, const std::string& folder) {
    if (folder.empty() || !printer.outputFileName().isEmpty()) return;
    // The dialog's own box for the file's name, filled with the home folder
    // as the dialog is made.
    if (auto* name = dialog.findChild<QLineEdit*>(QLatin1String(kPrintFileBox)))
        name->setText(QDir(QString::fromStdString(folder)).filePath(QStringLiteral("print.pdf")));
}

QString PrintFileAsWritten(const QString& typed) {
    if (typed.isEmpty() || !QDir::isRelativePath(typed)) return typed;
    return QDir::homePath() + QLatin1Char('/') + typed;
}

namespace {

// A file in a folder that does not exist is refused with that reason; the
// dialog's own check would say the file "is not writable".
bool RefusedForMissingFolder(QWidget* dialog, const QString& file) {
    if (file.isEmpty()) return false;
    const QString folder = QFileInfo(file).absolutePath();
    const QByteArray path = QFile::encodeName(folder);
    // Only a folder that is missing: one the user may not look into is
    // left to the dialog's check.
    struct stat st{};
    if (::stat(path.constData(), &st) == 0 || errno != ENOENT) return false;
    const std::string text = "Cannot save " + ShownFileName(QFile::encodeName(file).toStdString()) +
                             ": the folder " + ShownFileName(path.toStdString()) +
                             " does not exist";
    RunMessageBox(dialog, dialog->windowTitle(), QString::fromStdString(text), MsgButtons::OK,
                  MsgIcon::Exclamation);
    return true;
}

} // namespace

int ExecPrintDialog(QPrintDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    // The dialog's own box for the file's name, enabled while the printer
    // chosen prints to a file.
    auto* name = dialog.findChild<QLineEdit*>(QLatin1String(kPrintFileBox));
    if (!buttons || !name) {
        static bool told = false;
        if (!told)
            qWarning("The printer dialog has no box named \"%s\" or no button box: its Print "
                     "to File is not checked before the dialog opens the file",
                     kPrintFileBox);
        told = true;
        return dialog.exec();
    }
    // The button box tells which button was clicked before it tells that the
    // dialog was accepted, to which the dialog's own check is connected: a
    // name refused here is held back from that check, which opens the file,
    // by the box's signals blocked until the click has been handled.
    const auto unblock = [buttons] { buttons->blockSignals(false); };
    for (QAbstractButton* b : buttons->buttons())
        QObject::connect(b, &QAbstractButton::clicked, buttons, unblock);
    QObject::connect(buttons, &QDialogButtonBox::clicked, &dialog,
                     [&dialog, buttons, name, unblock](QAbstractButton* b) {
                         if (buttons->buttonRole(b) != QDialogButtonBox::AcceptRole ||
                             !name->isEnabled())
                             return;
                         QString file = PrintFileAsWritten(name->text());
                         // A name without a suffix gets ".pdf", as the program's save
                         // dialogs add their filter's suffix: the print to a file is a
                         // PDF. What stands at the name typed (a folder) is refused for
                         // what it is first, as it was.
                         bool refused = RefusedAsNotPlain(&dialog, file, false);
                         if (!refused) {
                             file = WithFilterSuffix(file, {QString(), {}, QStringLiteral("pdf")});
                             refused = RefusedAsNotPlain(&dialog, file, false) ||
                                       RefusedForMissingFolder(&dialog, file);
                         }
                         if (refused) {
                             buttons->blockSignals(true);
                             // Should the button have been made after the dialog.
                             QTimer::singleShot(0, buttons, unblock);
                             return;
                         }
                         // The dialog's own check then looks at the file that is written,
                         // not at one in the working folder.
                         if (file != name->text()) name->setText(file);
                     });
    return dialog.exec();
}

std::string PrintPages(QPrinter& printer, const std::string& failed,
                       const std::function<void(QPagedPaintDevice&, QPainter&)>& paint) {
    const QString file = printer.outputFileName();
    if (file.isEmpty()) {
        QPainter painter;
        if (!painter.begin(&printer)) return "The printer could not be started";
        paint(printer, painter);
        if (!painter.end() || printer.printerState() == QPrinter::Error) return failed;
        return {};
    }
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(printer.pageLayout());
        writer.setResolution(printer.resolution());
        writer.setTitle(printer.docName());
        writer.setCreator(printer.creator());
        QPainter painter;
        if (!painter.begin(&writer)) return "The printer could not be started";
        paint(writer, painter);
        if (!painter.end()) return failed;
    }
    return DescribeSaveFailure(ReplaceFileContents(QFile::encodeName(file).toStdString(),
                                                   std::string_view(pdf.constData(), pdf.size())));
}

std::string PrintWindowCapture(QWidget* window, QPrinter* printer, const std::string& fileFolder) {
    if (!window) return "There is no window to print";
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog dialog(own.get(), window);
        ProposePrintFile(dialog, *own, fileFolder);
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        const int result = ExecPrintDialog(dialog);
        QApplication::restoreOverrideCursor();
        if (result != QDialog::Accepted) {
            QApplication::restoreOverrideCursor();
            return {};
        }
        printer = own.get();
    }
    // The document's title (a PDF's, a print job's): the window's caption.
    if (printer->docName().isEmpty()) printer->setDocName(window->windowTitle());
    const QImage picture = CaptureWindow(window);
    const std::string error = PrintPages(*printer, "The window could not be printed",
                                         [&](QPagedPaintDevice& page, QPainter& painter) {
                                             FitPictureToPage(page, painter, picture);
                                         });
    QApplication::restoreOverrideCursor();
    return error;
}

} // namespace vesk
