#pragma once

#include "app/Form1Geometry.h"
#include "core/ControlArray.h"
#include "core/Host.h"

#include <QMainWindow>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace vesk {

struct Session;
struct MenuItemDesign;
class AppServices;
class DesktopHost;

using MenuHandlers = std::map<std::string, std::function<void()>>;

// The handler of a menu item of kMenuCommands (app/Form1Layout.h) in the
// main window's table (Form1::BuildMenus, app/ui/Form1.cpp); an item that
// opens a window has its row's (core/WindowTable.cpp). An item without one
// stops the main window's making with a std::logic_error naming the item, its
// caption and both files.
const std::function<void()>& MenuItemHandler(const MenuHandlers& handlers,
                                             const MenuItemDesign& item);

// "Form1", the main window: the front panel, the set-up buttons, the menus,
// the nine-panel status bar, the six timers and the place of the graph
// picture (a blank surface until SetGraphWidget puts the graph there). Its
// handlers run the procedures on the session; Sync shows the records.
class Form1 : public QMainWindow {
    Q_OBJECT

public:
    Form1(Session& session, AppServices& services, DesktopHost& host);
    ~Form1() override;

    // Shows the records: button colours, enabled trigger buttons, the
    // window colours.
    void Sync();
    // Shows every colour again, after the colour scheme painted the window
    // itself; the status bar keeps the desktop's colours.
    void Resync();
    // Places the controls by the geometry factors the start-up computed.
    void ApplyGeometry();

    void SetPanelText(int panel, const QString& text);
    QString PanelText(int panel) const;
    QTimer* Timer(TimerId timer) const;
    QPushButton* Button(const std::string& name) const;
    // Puts the graph's own widget in the place of PicGraph.
    void SetGraphWidget(QWidget* graph);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void BuildStatusBar();
    // The panels' widths for the status bar's width and their texts.
    void FitStatusPanels();
    int StatusBarMargins() const;
    void BuildTimers();
    // The controls placed for the client area's room: the design's places
    // where it has room for them, else the graph giving way first.
    void FitClient();
    // Runs a handler and shows what it changed.
    void Run(const std::function<void()>& handler);

    Session& session_;
    AppServices& services_;
    DesktopHost& host_;
    QWidget* central_ = nullptr;
    std::map<std::string, QWidget*> controls_;
    std::map<std::string, QPushButton*> buttons_;
    NumberedControls<QLabel, kStatusPanelCount> panels_{}; // Panel1 .. Panel9
    std::array<QTimer*, kTimerCount> timers_{};            // by TimerId
    // The colours last shown, so that Sync touches only what changed.
    std::map<std::string, std::int32_t> shownColour_;
    std::optional<std::int32_t> shownBackground_;
    // The placement ApplyGeometry computed, and the one last applied.
    Form1Placement design_, placed_;
};

// A colour of the scheme (0x00BBGGRR, or 0x80000000 + a system colour
// index) as a QColor of the desktop's palette.
QColor SchemeQColor(std::int32_t colour);

} // namespace vesk
