#include "graph/ui/GraphPrinter.h"

#include "core/ui/FileDialogs.h"

#include "core/records/AppState.h"
#include "core/records/WindowState.h"
#include "graph/Graph.h"
#include "graph/GraphCanvas.h"
#include "graph/GraphLabel.h"
#include "graph/GraphState.h"
#include "graph/ui/GraphDisplayList.h"
#include "graph/ui/ImageWriter.h"
#include "graph/ui/QtGraphCanvas.h"
#include "graph/ui/WindowPrint.h"
#include "session/WindowStates.h"

#include <QApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace vesk {

namespace {

// The graph as Print Graphics and Save Graphics show it: with its label.
void RedrawWithLabel(Session& s) {
    RedrawGraphs(s, true);
    if (GraphLabelShown(s)) PrintGraphTitle(s, 0, s.windows.LabelGraphics.Text1);
}

} // namespace

std::string PrintGraphList(QPrinter& printer, const GraphDisplayList& graph, int w, int h) {
    if (w <= 0 || h <= 0 || graph.Size() == 0) return "There is no graph to print";
    // The orientation that gives the graph the larger part of the page.
    const QPageLayout::Orientation current = printer.pageLayout().orientation();
    const QPageLayout::Orientation other =
        current == QPageLayout::Portrait ? QPageLayout::Landscape : QPageLayout::Portrait;
    const PagePlacement here = PlaceGraphOnPage(w, h, printer.width(), printer.height());
    const PagePlacement there = PlaceGraphOnPage(w, h, printer.height(), printer.width());
    if (double(there.Width) * there.Height > double(here.Width) * here.Height)
        printer.setPageOrientation(other);

    return PrintPages(
        printer, "The graph could not be printed", [&](QPagedPaintDevice& page, QPainter& painter) {
            const PagePlacement place = PlaceGraphOnPage(w, h, page.width(), page.height());
            if (place.Width <= 0 || place.Height <= 0) return;
            painter.translate(place.Left, place.Top);
            painter.scale(double(place.Width) / w, double(place.Height) / h);
            painter.setClipRect(QRectF(0, 0, w, h));
            graph.Paint(painter, [](std::int32_t colour) {
                const QColor c = ColourToQColor(colour);
                const std::int32_t standard = NearestStandardColour(c.red(), c.green(), c.blue());
                return QColor(standard & 0xFF, (standard >> 8) & 0xFF, (standard >> 16) & 0xFF);
            });
        });
}

QtGraphPrintPort::QtGraphPrintPort(Session& session, QtGraphCanvas& canvas, QWidget* parent)
    : session_(session), canvas_(canvas), parent_(parent) {}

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
    ProposePrintFile(dialog, *own_, session_.paths.UserDataDir);
    // The dialog's own pointer, not the hourglass, while the user chooses.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int result = ExecPrintDialog(dialog);
    QApplication::restoreOverrideCursor();
    return result == QDialog::Accepted ? DialogOutcome::Accepted : DialogOutcome::Cancelled;
}

std::string QtGraphPrintPort::PrintGraphPage() {
    QPrinter* printer = chosen_ ? chosen_ : own_.get();
    if (!printer) return "No printer was chosen";
    // The document's title (a PDF's, a print job's): the graph's label where
    // it shows one, else what the page is.
    const std::string& label = session_.windows.LabelGraphics.Text1;
    printer->setDocName(GraphLabelShown(session_) && !label.empty()
                            ? QString::fromStdString(label)
                            : QStringLiteral("VeskVNA2 graph"));
    // The graph drawn once more, onto a list of operations instead of the
    // screen's pixels: same size and font, so the same layout.
    const QSize size = canvas_.Size();
    GraphDisplayList list(size.width(), size.height(), canvas_.Dpi());
    GraphState& g = session_.graph;
    GraphCanvas* screen = g.Canvas;
    g.Canvas = &list;
    RedrawWithLabel(session_);
    g.Canvas = screen;
    return PrintGraphList(*printer, list, size.width(), size.height());
}

QtGraphSavePort::QtGraphSavePort(Session& session, QtGraphCanvas& canvas, QWidget* parent)
    : session_(session), canvas_(canvas), parent_(parent) {}

SaveChoice QtGraphSavePort::ChooseImageFile(const std::string& filter, int filterIndex,
                                            const std::string& initialDir) {
    const FileDialogAnswer answer = RunFileDialog(
        {FileDialogMode::Save, "Save Graphics", filter, filterIndex, initialDir, {}, parent_});
    SaveChoice choice;
    if (answer.fileName.empty()) return choice;
    choice.Outcome = DialogOutcome::Accepted;
    choice.FileName = answer.fileName;
    choice.FilterIndex = answer.filterIndex;
    return choice;
}

std::string QtGraphSavePort::WriteGraphImage(const std::string& fileName, ImageFileType type,
                                             int quality) {
    // The picture the screen shows, at its own pixels: on a high-DPI screen
    // (or a large desktop font) it holds the graph's size times the device
    // pixel ratio, with its texts as large in pixels as on the screen.
    return WriteImageFile(canvas_.Image(), fileName, type, quality);
}

} // namespace vesk
