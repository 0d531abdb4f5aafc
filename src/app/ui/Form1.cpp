#include "app/ui/Form1.h"

#include "app/AppServices.h"
#include "app/FileCommands.h"
#include "app/Form1Geometry.h"
#include "app/Form1Layout.h"
#include "app/Menus.h"
#include "app/RunControl.h"
#include "app/ShutDown.h"
#include "app/ui/DesktopHost.h"

#include "core/WindowNames.h"
#include "core/WindowTable.h"
#include "core/records/AppState.h"
#include "graph/ColourScheme.h"
#include "session/Session.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace vesk {

QColor SchemeQColor(std::int32_t colour) {
    if (colour < 0) {
        const QPalette palette = QApplication::palette();
        switch (colour & 0xFF) {
        case 5:
            return palette.color(QPalette::Base); // window background
        case 15:
            return palette.color(QPalette::Button); // button face
        case 8:
            return palette.color(QPalette::Text); // window text
        case 18:
            return palette.color(QPalette::ButtonText); // button text
        default:
            return palette.color(QPalette::Window);
        }
    }
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

namespace {

// The caption as a menu shows it: the letter's first occurrence marked with
// '&' (underlined, chosen by its key), any '&' of the caption's own doubled.
QString WithMnemonic(const char* caption, char letter) {
    QString text = QString::fromUtf8(caption);
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    const qsizetype at = text.indexOf(QLatin1Char(letter));
    if (at >= 0) text.insert(at, QLatin1Char('&'));
    return text;
}

} // namespace

// ---- Form1 --------------------------------------------------------------------------

Form1::Form1(Session& session, AppServices& services, DesktopHost& host)
    : session_(session), services_(services), host_(host) {
    setObjectName(kForm1);
    setWindowTitle(QString::fromUtf8(WindowCaption(kForm1)));
    central_ = new QWidget(this);
    central_->setObjectName("Form1Client");
    setCentralWidget(central_);
    BuildControls();
    BuildMenus();
    BuildStatusBar();
    BuildTimers();
    host_.AttachMainWindow(this);
    ApplyGeometry();
    Sync();
}

Form1::~Form1() = default;

void Form1::BuildControls() {
    // Containers come before what they hold in the design table.
    for (const ControlDesign& c : kForm1Controls) {
        QWidget* parent = c.container ? controls_.at(c.container) : central_;
        const QString caption = QString::fromUtf8(c.caption);
        QWidget* w = nullptr;
        const std::string kind = c.kind;
        if (kind == "frame") {
            w = new QGroupBox(caption, parent);
        } else if (kind == "button") {
            auto* b = new QPushButton(caption, parent);
            b->setAutoFillBackground(true);
            buttons_[c.name] = b;
            w = b;
        } else if (kind == "label") {
            w = new QLabel(caption, parent);
        } else {
            // PicGraph's place: white until the graph's own widget takes it.
            w = new QWidget(parent);
            w->setAutoFillBackground(true);
            QPalette p = w->palette();
            p.setColor(QPalette::Window, Qt::white);
            w->setPalette(p);
        }
        w->setObjectName(c.name);
        if (c.toolTip) w->setToolTip(QString::fromUtf8(c.toolTip));
        controls_[c.name] = w;
    }
    // Labels lie under the buttons and frames they share room with, as
    // drawn-on text does.
    for (const ControlDesign& c : kForm1Controls)
        if (std::string(c.kind) == "label") controls_.at(c.name)->lower();
    auto* line = new QFrame(central_);
    line->setObjectName("Line1");
    line->setFrameShape(QFrame::HLine);
    controls_["Line1"] = line;

    Session& s = session_;
    AppServices& sv = services_;
    const std::map<std::string, std::function<void()>> handlers = {
        {"StartMeasurement", [&s, &sv] { StartMeasurement_Click(s, sv); }},
        {"StopMeasurement", [&s] { StopMeasurement_Click(s); }},
        {"AutoTrigButon", [&s, &sv] { TriggerModeButton_Click(s, sv, 0); }},
        {"PosExtTrigButton", [&s, &sv] { TriggerModeButton_Click(s, sv, 1); }},
        {"NegExtTrigButton", [&s, &sv] { TriggerModeButton_Click(s, sv, 2); }},
        {"ManTriggerButton", [&s, &sv] { TriggerModeButton_Click(s, sv, 4); }},
        {"TrigButton", [&s, &sv] { TrigButton_Click(s, sv); }},
        {"DataButton", [&s, &sv] { DataButton_Click(s, sv); }},
        {"DataMemButton", [&s, &sv] { DataMemButton_Click(s, sv); }},
        {"MemMathButton", [&s, &sv] { MemMathButton_Click(s, sv); }},
        {"AverButton", [&s, &sv] { AverButton_Click(s, sv); }},
        {"SmoothButton", [&s, &sv] { SmoothButton_Click(s, sv); }},
    };
    for (const auto& [name, handler] : handlers)
        connect(buttons_.at(name), &QPushButton::clicked, this, [this, handler] { Run(handler); });
    // The set-up buttons open their rows' windows.
    for (const WindowRow& row : WindowRows()) {
        if (row.opener.by != WindowOpener::By::Button) continue;
        const auto button = buttons_.find(row.opener.item);
        if (button == buttons_.end())
            throw std::logic_error(std::string("The button \"") + row.opener.item + "\" of " +
                                   RowText(row) +
                                   " is no button of kForm1Controls (app/Form1Layout.h)");
        connect(button->second, &QPushButton::clicked, this,
                [this, &row] { Run([this, &row] { OpenWindow(session_, services_, row); }); });
    }
}

const std::function<void()>& MenuItemHandler(const MenuHandlers& handlers,
                                             const MenuItemDesign& item) {
    const auto found = handlers.find(item.name);
    if (found == handlers.end())
        throw std::logic_error(std::string("The menu item \"") + item.name + "\" (\"" +
                               item.caption +
                               "\"), a row of kMenuCommands in app/Form1Layout.h, has no handler "
                               "in Form1::BuildMenus (app/ui/Form1.cpp)");
    return found->second;
}

void Form1::BuildMenus() {
    Session& s = session_;
    AppServices& sv = services_;
    MenuHandlers handlers = {
        {"LoadCal", [&s, &sv] { LoadCal_Click(s, sv); }},
        {"SaveCal", [&s, &sv] { SaveCal_Click(s, sv); }},
        {"SaveStatus", [&s, &sv] { SaveStatus_Click(s, sv); }},
        {"Printgraphics", [&sv] { sv.MenuCommand("Printgraphics"); }},
        {"SaveGraphics", [&sv] { sv.MenuCommand("SaveGraphics"); }},
        {"UserLabel", [&sv] { sv.MenuCommand("UserLabel"); }},
        {"Exit", [&s, &sv] { Exit_Click(s, sv); }},
        {"ReStart", [&s, &sv] { ReStart_Click(s, sv); }},
        {"ViewLog", [&s, &sv] { ViewLog_Click(s, sv); }},
        {"UsersGuide", [&s, &sv] { UsersGuide_Click(s, sv); }},
        {"About", [&s, &sv] { About_Click(s, sv); }},
    };
    std::map<std::string, QMenu*> menus;
    for (const MenuDesign& m : kMenus) {
        QMenu* menu = menuBar()->addMenu(WithMnemonic(m.caption, m.mnemonic));
        menu->setObjectName(m.name);
        menus[m.name] = menu;
    }
    for (const WindowRow& row : WindowRows())
        if (row.opener.by == WindowOpener::By::MenuItem)
            handlers[row.opener.item] = [&s, &sv, &row] { OpenWindow(s, sv, row); };
    for (const MenuItemDesign& item : MenuItems()) {
        QAction* action = menus.at(item.menu)->addAction(WithMnemonic(item.caption, item.mnemonic));
        action->setObjectName(item.name);
        const auto handler = MenuItemHandler(handlers, item);
        connect(action, &QAction::triggered, this, [this, handler] { Run(handler); });
    }
}

namespace {

// A status panel as wide as the text it shows, in its font: a larger
// desktop font widens it rather than cutting "P1 Level: 0dBm" to "0dI". A
// status bar narrower than the panels need (a large font on a small
// screen, a window the user makes narrower) cuts them in the design's
// order (Form1::FitStatusPanels): a text a panel cannot hold is shown cut
// with an ellipsis ("Pts: 4…", never "Pts: 40" for 401 points) and told
// whole in the panel's tool tip, below what the panel shows.
class StatusPanel final : public QLabel {
public:
    StatusPanel(const PanelDesign& design, QWidget* parent)
        : QLabel(QString::fromUtf8(design.text), parent), widest_(QString::fromUtf8(design.widest)),
          least_(QString::fromUtf8(design.least)) {}
    QSize minimumSizeHint() const override {
        return {Needs(least_), QLabel::minimumSizeHint().height()};
    }
    // The width that shows `text` whole: the text and the label's margins.
    int Needs(const QString& text) const {
        const int margins =
            QLabel::sizeHint().width() - fontMetrics().horizontalAdvance(this->text());
        return margins + fontMetrics().horizontalAdvance(text);
    }
    int Needs() const { return QLabel::sizeHint().width(); }
    int NeedsWidest() const { return std::max(Needs(), Needs(widest_)); }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip && Cut()) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(),
                               toolTip() + QLatin1Char('\n') + text(), this);
            return true;
        }
        return QLabel::event(e);
    }
    void paintEvent(QPaintEvent* e) override {
        if (!Cut()) {
            QLabel::paintEvent(e);
            return;
        }
        QFrame::paintEvent(e);
        QPainter painter(this);
        const QRect room = TextRoom();
        style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideRight, room.width()),
                              foregroundRole());
    }

private:
    // Where the label draws its text: inside its frame and margin, past the
    // indent a framed label keeps (half an 'x' unless set).
    QRect TextRoom() const {
        int from = indent();
        if (from < 0)
            from = frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
        return contentsRect().adjusted(margin() + from, margin(), -margin(), -margin());
    }
    bool Cut() const { return fontMetrics().horizontalAdvance(text()) > TextRoom().width(); }

    QString widest_, least_;
};

} // namespace

void Form1::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(false);
    for (int i = 1; i <= kStatusPanelCount; ++i) {
        auto* label = new StatusPanel(kStatusPanels[std::size_t(i - 1)], bar);
        label->setObjectName(QString("Panel%1").arg(i));
        label->setToolTip(QString::fromUtf8(kStatusPanels[std::size_t(i - 1)].toolTip));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addWidget(label);
        panels_[std::size_t(i)] = label;
    }
    bar->installEventFilter(this);
}

namespace {

const StatusPanel* Panel(const NumberedControls<QLabel, kStatusPanelCount>& panels,
                         std::size_t index) {
    return static_cast<const StatusPanel*>(panels[index + 1]);
}

} // namespace

int Form1::StatusBarMargins() const {
    // What the bar's layout adds to its panels: its margins and the spacing
    // between them, measured where each panel is at its least.
    int least = 0;
    for (std::size_t i = 0; i < std::size_t(kStatusPanelCount); ++i)
        least += Panel(panels_, i)->minimumSizeHint().width();
    return statusBar()->layout()->minimumSize().width() - least;
}

void Form1::FitStatusPanels() {
    StatusPanelArray need{}, least{};
    for (std::size_t i = 0; i < need.size(); ++i) {
        need[i] = Panel(panels_, i)->Needs();
        least[i] = std::min(need[i], Panel(panels_, i)->minimumSizeHint().width());
    }
    const StatusPanelArray width =
        StatusPanelWidths(need, least, statusBar()->width() - StatusBarMargins());
    for (std::size_t i = 0; i < width.size(); ++i)
        if (panels_[i + 1]->maximumWidth() != width[i]) panels_[i + 1]->setMaximumWidth(width[i]);
    // At once, so that a panel shows a new text at its new width.
    statusBar()->layout()->activate();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == statusBar() && event->type() == QEvent::Resize) FitStatusPanels();
    if (watched == centralWidget() && watched != central_ && event->type() == QEvent::Resize)
        FitClient();
    return QMainWindow::eventFilter(watched, event);
}

void Form1::BuildTimers() {
    Session& s = session_;
    const std::array<std::function<void()>, kTimerCount> ticks = {
        [&s] { Timer1_Timer(s); },
        [&s] { Timer2_Timer(s); },
        [&s] { Timer3_Timer(s); },
        [&s] { Timer4_Timer(s); },
        [this, &s] {
            Timer5_Timer(s);
            services_.InPlaceEditStep(); // the caret blinks on the graph
        },
        [&s] { Timer6_Timer(s); }};
    for (int i = 0; i < kTimerCount; ++i) {
        auto* t = new QTimer(this);
        t->setObjectName(QString("Timer%1").arg(i + 1));
        connect(t, &QTimer::timeout, this, [this, tick = ticks[std::size_t(i)]] { Run(tick); });
        timers_[std::size_t(i)] = t;
    }
}

namespace {

// The pixels each control's caption needs in this font: a button's text and
// the button's own margins, a label's text, a frame's caption and its
// border's indents.
std::array<int, kForm1ControlCount> CaptionWidths(const QFont& font, const QStyle& style) {
    const QFontMetrics metrics(font);
    const int buttonMargins = style.pixelMetric(QStyle::PM_ButtonMargin) +
                              2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth);
    std::array<int, kForm1ControlCount> need{};
    for (std::size_t i = 0; i < kForm1ControlCount; ++i) {
        const ControlDesign& c = kForm1Controls[i];
        const QString caption = QString::fromUtf8(c.caption);
        if (caption.isEmpty()) continue;
        const int text = metrics.horizontalAdvance(caption);
        const std::string kind = c.kind;
        need[i] = kind == "button"  ? text + buttonMargins
                  : kind == "frame" ? text + 2 * buttonMargins
                                    : text;
    }
    return need;
}

} // namespace

void Form1::ApplyGeometry() {
    const double v = session_.form1.GeometryScale[0], h = session_.form1.GeometryScale[1];
    const int chrome = menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
    // The desktop's font where the window holds every caption in it; a
    // window too narrow for it (a 1024-pixel screen) takes the captions'
    // font down in half points, to no less than three quarters of it.
    const QFont desktop = QApplication::font();
    const bool points = desktop.pointSizeF() > 0;
    const double size = points ? desktop.pointSizeF() : desktop.pixelSize();
    const double step = points ? 0.5 : 1.0;
    QFont font = desktop;
    Form1Placement placed = PlaceForm1(v, h, chrome, CaptionWidths(font, *style()));
    for (double smaller = size - step; !placed.fits && smaller >= 0.75 * size; smaller -= step) {
        if (points)
            font.setPointSizeF(smaller);
        else
            font.setPixelSize(int(smaller));
        placed = PlaceForm1(v, h, chrome, CaptionWidths(font, *style()));
    }
    for (std::size_t i = 0; i < kForm1ControlCount; ++i) {
        const ControlDesign& c = kForm1Controls[i];
        // The desktop's own font is inherited, not copied.
        if (std::string_view(c.kind) != "picture")
            controls_.at(c.name)->setFont(font == desktop ? QFont() : font);
    }
    const ControlRect& line = placed.line1;
    controls_.at("Line1")->setGeometry(line.left, line.top, line.width, line.height);
    design_ = placed;
    placed_ = {};
    FitClient();
    // The window's own minimum follows at once, so that a smaller size than
    // the last one is taken too.
    layout()->activate();
    // Wide enough for every status panel's longest text too, in a large
    // desktop font.
    int panels = StatusBarMargins();
    for (std::size_t i = 0; i < std::size_t(kStatusPanelCount); ++i)
        panels += Panel(panels_, i)->NeedsWidest();
    resize(std::max(placed.windowWidth, panels), placed.windowHeight);
}

namespace {

// Set on the scroll area the client area is in once FitClient follows its
// resizes.
constexpr const char* kFitsClient = "veskFitsClient";

} // namespace

void Form1::FitClient() {
    if (design_.windowWidth == 0) return;
    // The room between the menu bar and the status bar: the scroll area the
    // client area is in once the window has been shown; until then the
    // design's own.
    QWidget* room = centralWidget();
    // The scroll area's own resizes, which can follow the window's.
    if (room != central_ && !room->property(kFitsClient).toBool()) {
        room->setProperty(kFitsClient, true);
        room->installEventFilter(this);
    }
    const Form1Placement placed = room == central_
                                      ? design_
                                      : FitForm1(design_, room->width(), room->height(),
                                                 style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    if (placed.controls == placed_.controls && placed.clientWidth == placed_.clientWidth &&
        placed.clientHeight == placed_.clientHeight)
        return;
    placed_ = placed;
    for (std::size_t i = 0; i < kForm1ControlCount; ++i) {
        const ControlRect& r = placed.controls[i];
        controls_.at(kForm1Controls[i].name)->setGeometry(r.left, r.top, r.width, r.height);
    }
    central_->setMinimumSize(placed.clientWidth, placed.clientHeight);
}

void Form1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FitClient();
}

void Form1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FitClient();
}

void Form1::Sync() {
    // Runs on every yield of the sweep loops: only what changed is touched.
    for (const auto& [name, button] : buttons_) {
        const std::int32_t colour = ButtonColour(session_, name.c_str());
        auto [it, fresh] = shownColour_.try_emplace(name, colour);
        if (!fresh && it->second == colour) continue;
        it->second = colour;
        QPalette p = button->palette();
        p.setColor(QPalette::Button, SchemeQColor(colour));
        button->setPalette(p);
    }
    const bool enabled = session_.form1.TriggerButtonsEnabled;
    for (const char* name :
         {"AutoTrigButon", "PosExtTrigButton", "NegExtTrigButton", "ManTriggerButton"})
        if (buttons_.at(name)->isEnabled() != enabled) buttons_.at(name)->setEnabled(enabled);
    const std::int32_t background = session_.colourScheme.ColBackground;
    if (!shownBackground_ || *shownBackground_ != background) {
        shownBackground_ = background;
        QPalette p = central_->palette();
        p.setColor(QPalette::Window, SchemeQColor(background));
        central_->setPalette(p);
        central_->setAutoFillBackground(true);
    }
}

void Form1::Resync() {
    shownColour_.clear();
    shownBackground_.reset();
    for (int i = 1; i <= kStatusPanelCount; ++i)
        panels_[std::size_t(i)]->setAutoFillBackground(false);
    Sync();
}

void Form1::Run(const std::function<void()>& handler) {
    handler();
    if (host_.Ending()) return;
    host_.RefreshWindows(); // what the procedure changed in the open windows
    Sync();
}

void Form1::SetPanelText(int panel, const QString& text) {
    if (panel < 1 || panel > kStatusPanelCount || panels_[std::size_t(panel)]->text() == text)
        return;
    panels_[std::size_t(panel)]->setText(text);
    FitStatusPanels();
}

QString Form1::PanelText(int panel) const {
    return panel >= 1 && panel <= kStatusPanelCount ? panels_[std::size_t(panel)]->text()
                                                    : QString();
}

QTimer* Form1::Timer(TimerId timer) const {
    return timers_[std::size_t(int(timer))];
}

QPushButton* Form1::Button(const std::string& name) const {
    auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

void Form1::SetGraphWidget(QWidget* graph) {
    QWidget* old = controls_.at("PicGraph");
    graph->setParent(central_);
    graph->setGeometry(old->geometry());
    graph->setObjectName("PicGraph");
    controls_["PicGraph"] = graph;
    old->deleteLater();
    graph->show();
}

void Form1::closeEvent(QCloseEvent* event) {
    if (host_.Ending()) {
        event->accept();
        return;
    }
    if (Form_QueryUnload(session_, services_))
        event->ignore();
    else
        event->accept();
}

} // namespace vesk
