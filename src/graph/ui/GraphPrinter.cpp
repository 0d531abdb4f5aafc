#include "graph/ui/GraphPrinter.h"

#include "graph/ui/ImageWriter.h"
#include "graph/ui/QtGraphCanvas.h"

#include <QApplication>
#include <QFileDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <unordered_map>

namespace vesk {

QImage ReduceToStandardColours(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    // A graph has few colours: each is looked up once.
    std::unordered_map<QRgb, QRgb> nearest;
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            auto it = nearest.find(line[x]);
            if (it == nearest.end()) {
                const std::int32_t c =
                    NearestStandardColour(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
                it = nearest.emplace(line[x], qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF))
                         .first;
            }
            line[x] = it->second;
        }
    }
    return out;
}

std::string PrintGraphImage(QPrinter& printer, const QImage& graph) {
    if (graph.isNull()) return "There is no graph to print";
    QPainter painter;
    if (!painter.begin(&printer)) return "The printer could not be started";
    const PagePlacement place =
        PlaceGraphOnPage(graph.width(), graph.height(), printer.width(), printer.height());
    if (place.Width > 0 && place.Height > 0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Lines and text stay sharp: no lossy compression of the picture.
        painter.setRenderHint(QPainter::LosslessImageRendering, true);
        painter.drawImage(QRect(place.Left, place.Top, place.Width, place.Height),
                          ReduceToStandardColours(graph));
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return "The graph could not be printed";
    return {};
}

QtGraphPrintPort::QtGraphPrintPort(QtGraphCanvas& canvas, QWidget* parent)
    : canvas_(canvas), parent_(parent) {}

QtGraphPrintPort::~QtGraphPrintPort() {
    SetBusyPointer(false);
}

void QtGraphPrintPort::SetBusyPointer(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

DialogOutcome QtGraphPrintPort::ChoosePrinter(std::string& error) {
    if (chosen_) return DialogOutcome::Accepted;
    if (!own_) own_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!own_->isValid()) {
        error = "No printer is available";
        return DialogOutcome::Failed;
    }
    QPrintDialog dialog(own_.get(), parent_);
    dialog.setWindowTitle(QStringLiteral("Print Graphics"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    // The dialog's own pointer, not the hourglass, while the user chooses.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int result = dialog.exec();
    QApplication::restoreOverrideCursor();
    return result == QDialog::Accepted ? DialogOutcome::Accepted : DialogOutcome::Cancelled;
}

std::string QtGraphPrintPort::PrintGraphPage() {
    QPrinter* printer = chosen_ ? chosen_ : own_.get();
    if (!printer) return "No printer was chosen";
    return PrintGraphImage(*printer, canvas_.Image());
}

QStringList FileDialogFilters(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // "Bitmat (*.bmp)" with pattern "*.bmp" reads "Bitmat (*.bmp)";
        // "PNG_files(*.png)" keeps its own pattern text.
        QString description = parts[i];
        const QString pattern = parts[i + 1];
        if (!description.contains(QLatin1Char('(')))
            description += QStringLiteral(" (") + pattern + QLatin1Char(')');
        out.push_back(description);
    }
    return out;
}

QtGraphSavePort::QtGraphSavePort(QtGraphCanvas& canvas, QWidget* parent)
    : canvas_(canvas), parent_(parent) {}

SaveChoice QtGraphSavePort::ChooseImageFile(const std::string& filter, int filterIndex,
                                            const std::string& initialDir) {
    const QStringList filters = FileDialogFilters(filter);
    QFileDialog dialog(parent_, QString(), QString::fromStdString(initialDir));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    if (filterIndex >= 1 && filterIndex <= filters.size())
        dialog.selectNameFilter(filters[filterIndex - 1]);
    SaveChoice choice;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return choice;
    choice.Outcome = DialogOutcome::Accepted;
    choice.FileName = dialog.selectedFiles().front().toStdString();
    choice.FilterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return choice;
}

std::string QtGraphSavePort::WriteGraphImage(const std::string& fileName, ImageFileType type,
                                             int quality) {
    return WriteImageFile(canvas_.Image(), fileName, type, quality);
}

} // namespace vesk
