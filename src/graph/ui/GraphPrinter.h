#pragma once

// Printing and saving the graph picture on the desktop: the printer dialog
// and QPrinter, the file dialog and the image files.

#include "graph/HardCopy.h"

#include <QImage>
#include <QString>

#include <memory>
#include <string>

class QPrinter;
class QWidget;

namespace vesk {

class QtGraphCanvas;

// The graph in the 16 standard colours: each pixel becomes the nearest of them.
QImage ReduceToStandardColours(const QImage& image);

// Paints the graph picture on the printer's page, enlarged as
// PlaceGraphOnPage lays it out; answers "" or what went wrong. Ends the job.
std::string PrintGraphImage(QPrinter& printer, const QImage& graph);

// "Print Graphics" on the desktop: QPrintDialog and QPrinter.
class QtGraphPrintPort final : public GraphPrintPort {
public:
    QtGraphPrintPort(QtGraphCanvas& canvas, QWidget* parent = nullptr);
    ~QtGraphPrintPort() override;
    // A printer already set up (a PDF file, say): no dialog is shown.
    void UsePrinter(QPrinter* printer) { chosen_ = printer; }

    void SetBusyPointer(bool busy) override;
    DialogOutcome ChoosePrinter(std::string& error) override;
    std::string PrintGraphPage() override;

private:
    QtGraphCanvas& canvas_;
    QWidget* parent_;
    std::unique_ptr<QPrinter> own_;
    QPrinter* chosen_ = nullptr;
    bool busy_ = false;
};

// The "Description|*.ext|..." filter as the entries of a Qt file dialog.
QStringList FileDialogFilters(const std::string& filter);

// "Save Graphics" on the desktop: QFileDialog and the image writers.
class QtGraphSavePort : public GraphSavePort {
public:
    QtGraphSavePort(QtGraphCanvas& canvas, QWidget* parent = nullptr);

    SaveChoice ChooseImageFile(const std::string& filter, int filterIndex,
                               const std::string& initialDir) override;
    std::string WriteGraphImage(const std::string& fileName, ImageFileType type,
                                int quality) override;

private:
    QtGraphCanvas& canvas_;
    QWidget* parent_;
};

} // namespace vesk
