#pragma once

// Printing and saving the graph picture on the desktop: the printer dialog
// and QPrinter, the file dialog and the image files.

#include "graph/HardCopy.h"

#include <QString>

#include <memory>
#include <string>

class QPrinter;
class QWidget;

namespace vesk {

class QtGraphCanvas;

class GraphDisplayList;

// Paints the graph, drawn as a list of operations on a picture of w x h
// pixels, on the printer's page in vector lines and text, in the standard
// colours, enlarged as PlaceGraphOnPage lays it out in whichever orientation
// gives the larger graph; answers "" or what went wrong. Ends the job; a
// print to a file is saved as every file is (PrintPages).
std::string PrintGraphList(QPrinter& printer, const GraphDisplayList& graph, int w, int h);

// "Print Graphics" on the desktop: QPrintDialog and QPrinter. The graph is
// drawn again for the printer, as it stands on the screen (with its label).
class QtGraphPrintPort final : public GraphPrintPort {
public:
    QtGraphPrintPort(Session& session, QtGraphCanvas& canvas, QWidget* parent = nullptr);
    ~QtGraphPrintPort() override;
    // A printer already set up (a PDF file, say): no dialog is shown.
    void UsePrinter(QPrinter* printer) { chosen_ = printer; }

    void SetBusyPointer(bool busy) override;
    DialogOutcome ChoosePrinter(std::string& error) override;
    std::string PrintGraphPage() override;

private:
    Session& session_;
    QtGraphCanvas& canvas_;
    QWidget* parent_;
    std::unique_ptr<QPrinter> own_;
    QPrinter* chosen_ = nullptr;
    bool busy_ = false;
};

// "Save Graphics" on the desktop: the program's file dialog and the image writers.
class QtGraphSavePort : public GraphSavePort {
public:
    QtGraphSavePort(Session& session, QtGraphCanvas& canvas, QWidget* parent = nullptr);

    SaveChoice ChooseImageFile(const std::string& filter, int filterIndex,
                               const std::string& initialDir) override;
    std::string WriteGraphImage(const std::string& fileName, ImageFileType type,
                                int quality) override;

private:
    Session& session_;
    QtGraphCanvas& canvas_;
    QWidget* parent_;
};

} // namespace vesk
