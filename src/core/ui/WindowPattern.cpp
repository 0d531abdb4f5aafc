#include "core/ui/WindowPattern.h"

#include "core/ui/ControlBinding.h"
#include "core/ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

std::optional<QRect>& TestArea() {
    static std::optional<QRect> area;
    return area;
}

// Where a window was when it was last hidden: its frame's top left, the
// place PlaceFrame takes. The client area's top left would put it lower by
// the title bar's height at each showing.
constexpr const char* kPlaceProperty = "veskWindowPlace";

// At a fractional scale (1.5 for a font half as large again) the window
// system rounds a box's place and size to whole screen pixels and can give
// it a logical pixel less than asked; that pixel comes off the text's label,
// and its last line loses the foot of its descenders, underscores among
// them. Such a box is asked a pixel more each way.
int RoundingSlack(const QWidget* w) {
    const qreal ratio = w->devicePixelRatioF();
    return ratio == std::floor(ratio) ? 0 : 1;
}

// Where the pattern last put a window's frame, its top left: until the
// window manager has framed the window, where its frame stands as far as the
// pattern knows, and once framed, where the frame is put back to if the
// manager framed it elsewhere.
constexpr const char* kFramePlaceProperty = "veskFramePlace";
// Whether the pattern centred the window over its owner at its latest
// showing: once framed it is centred again with its own frame, which can be
// smaller than its owner's it was guessed from (no handle to resize a box).
constexpr const char* kCentredProperty = "veskCentred";

// The window manager's frame around a window, as the window system last
// told it (the window's own record of it is renewed only as it moves or is
// resized, and a frame can come after both); none before the window is
// framed.
QMargins OwnFrame(const QWidget* w) {
    if (!w || !w->isWindow()) return {};
    if (const QWindow* handle = w->windowHandle(); handle && handle->handle())
        return handle->frameMargins();
    const QRect frame = w->frameGeometry(), client = w->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

bool Framed(const QWidget* w) {
    return !OwnFrame(w).isNull();
}

// The window manager's frame around a window, beyond its client area. At a
// fractional scale Qt rounds each of the frame's edges to whole logical
// pixels (a 20 + 5 pixel frame at 1.5 reads as 13 + 3, two thirds of a
// logical pixel short): a logical pixel more each way covers the frame
// whole, else a window as tall as the screen puts a screen pixel of its
// frame below it.
QSize OwnFrameExtra(const QWidget* w) {
    if (!w || !w->isWindow()) return {};
    const QMargins frame = OwnFrame(w);
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    if (!extra.isValid()) return {};
    if (extra.isEmpty()) return extra;
    const int slack = RoundingSlack(w);
    return extra + QSize(slack, slack);
}

bool FollowsPattern(const QWidget* w) {
    if (!w->isWindow()) return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

// The frame's left and top edges, from its top left to the client area's:
// the window's own once it is framed; before then, as FrameExtra guesses
// its size, those of the window it belongs to.
QPoint FrameOffset(const QWidget* w) {
    QMargins frame = OwnFrame(w);
    if (frame.isNull()) {
        const QWidget* owner =
            w->parentWidget() ? w->parentWidget()->window() : QApplication::activeWindow();
        if (owner && owner != w) frame = OwnFrame(owner);
    }
    return {std::max(frame.left(), 0), std::max(frame.top(), 0)};
}

// Where the window's frame stands, its top left: where the window manager
// has it once the window is framed, else where the pattern placed it.
QPoint FrameTopLeft(const QWidget* w) {
    if (Framed(w)) return w->geometry().topLeft() - FrameOffset(w);
    const QVariant placed = w->property(kFramePlaceProperty);
    return placed.isValid() ? placed.toPoint() : w->pos();
}

// Puts the window's frame's top left at `p`. Qt's move() takes the frame's
// place, but before the window manager has framed the window Qt knows no
// frame and the client area goes there instead, the frame a title bar
// higher: the client area is placed, below and right of `p` by the frame's
// edges, as known or guessed. Once framed, the window is checked again
// (SettleWhenFramed).
void PlaceFrame(QWidget* w, const QPoint& p) {
    w->setProperty(kFramePlaceProperty, p);
    const QPoint client = p + FrameOffset(w);
    if (w->geometry().topLeft() == client) return;
    // Placed as move() would: a window the program has not sized itself is
    // sized afresh at its next showing still (FitSize).
    const bool resized = w->testAttribute(Qt::WA_Resized);
    w->setGeometry(QRect(client, w->size()));
    w->setAttribute(Qt::WA_Resized, resized);
}

// Where a window that does not place itself (a dialog centres itself, the
// window manager places the main window) first opens: centred over the
// window it belongs to where that is shown, else over the available area,
// rather than wherever the window manager puts it.
void CentreOverOwner(QWidget* w) {
    const QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    const QRect over = owner && owner->isVisible()
                           ? QRect(FrameTopLeft(owner), owner->size() + FrameExtra(owner))
                           : AvailableArea(w);
    const QSize frame = w->size() + FrameExtra(w);
    PlaceFrame(w, over.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

// A row of buttons alone (Apply, Close, ...), spacing included.
bool ButtonsOnly(QLayout* row) {
    bool any = false;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        if (item->spacerItem()) continue;
        if (!qobject_cast<QAbstractButton*>(item->widget())) return false;
        any = true;
    }
    return any;
}

QScrollArea* NewWindowScroll(QWidget* contents, QWidget* window) {
    auto* scroll = new QScrollArea(window);
    scroll->setObjectName(QStringLiteral("WindowScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // No stop of the Tab key, where its focus would show nowhere; it still
    // scrolls a control that takes the focus into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setWidget(contents);
    return scroll;
}

// The window's layout moved into a scroll area that fills the window. A row
// of buttons at its foot stays below the scroll area, always in view; so do
// a main window's menu bar and status bar: only its client area scrolls.
QWidget* Scrolled(QWidget* window) {
    if (auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("WindowScroll"),
                                                       Qt::FindDirectChildrenOnly))
        return scroll->widget();
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        QWidget* client = main->takeCentralWidget();
        if (!client) return nullptr;
        QScrollArea* scroll = NewWindowScroll(client, main);
        main->setCentralWidget(scroll);
        scroll->show();
        return client;
    }
    QLayout* layout = window->layout();
    if (!layout) return nullptr;
    QLayout* foot = nullptr;
    if (auto* column = qobject_cast<QVBoxLayout*>(layout); column && column->count() > 1) {
        QLayout* last = column->itemAt(column->count() - 1)->layout();
        if (last && ButtonsOnly(last)) foot = column->takeAt(column->count() - 1)->layout();
    }
    const QMargins margins = layout->contentsMargins();
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("WindowContents"));
    // Takes the layout and its widgets over from the window.
    contents->setLayout(layout);
    QScrollArea* scroll = NewWindowScroll(contents, window);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    if (foot) {
        auto* footing = new QVBoxLayout;
        footing->setContentsMargins(margins.left(), 0, margins.right(), margins.bottom());
        footing->addLayout(foot);
        outer->addLayout(footing);
    }
    scroll->show();
    return contents;
}

// A text box keeps the width its text needs: a layout squeezed to a small
// screen would otherwise take it down to a few characters and show the
// tail of its value ("000" for "1002.5000"), where the window can scroll
// instead. The box's own minimum, if its window set one, is kept under it.
constexpr const char* kOwnMinimumProperty = "veskOwnMinimumWidth";

// The box's width for `text` whole, as the box sizes its hint: the text,
// the 2 px it keeps clear on either side and its margins, in its frame.
int WidthForText(const QLineEdit* edit, const QString& text) {
    // The frame's size comes from its line width alone.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    const QMargins margins = edit->textMargins();
    const QSize contents(edit->fontMetrics().horizontalAdvance(text) + 2 * 2 + margins.left() +
                             margins.right(),
                         edit->sizeHint().height());
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, edit).width();
}

// Set on a box whose text is free text of any length (ScrollFreeText).
constexpr const char* kScrollsTextProperty = "veskScrollsText";

// Whether the box scrolls its text rather than holding its width: a text
// the user typed (the box counts it modified until the program sets its
// text again), or any text of a box marked to scroll. Typing never widens a
// window: a path or label typed key by key would stretch it to the screen's
// width and push its buttons off the screen.
bool ScrollsItsText(const QLineEdit* edit) {
    return edit->isModified() || edit->property(kScrollsTextProperty).toBool();
}

void HoldText(QLineEdit* edit) {
    if (ScrollsItsText(edit)) return;
    QVariant own = edit->property(kOwnMinimumProperty);
    if (!own.isValid()) {
        own = edit->minimumWidth();
        edit->setProperty(kOwnMinimumProperty, own);
    }
    const QString text = edit->displayText();
    const int needs = text.isEmpty() ? 0 : WidthForText(edit, text);
    const int width = std::min(std::max(own.toInt(), needs), edit->maximumWidth());
    if (width != edit->minimumWidth()) edit->setMinimumWidth(width);
}

// Every text box of the window that is its own field (not the box inside a
// spin box or a list, which size themselves) holds the text the program
// puts there from now on, also as it changes; a text the user types scrolls
// in its box (ScrollsItsText). A text that outgrows the window's room fits
// the window again, to scroll. Not in a file dialog,
// ours or one Qt opens itself (the printer dialog's "..."): a path typed
// there scrolls in its box, else the dialog would widen with each key and
// end in a scroll bar.
void HoldFieldTexts(QWidget* window) {
    if (qobject_cast<QFileDialog*>(window)) return;
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        if (edit->window() != window || !edit->parentWidget() ||
            qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) ||
            qobject_cast<QComboBox*>(edit->parentWidget()))
            continue;
        if (!edit->property(kOwnMinimumProperty).isValid())
            QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] {
                const int had = edit->minimumWidth();
                HoldText(edit);
                QWidget* w = edit->window();
                if (edit->minimumWidth() > had && w->isVisible() && FollowsPattern(w) &&
                    w->minimumSizeHint().width() > AvailableArea(w).width() - FrameExtra(w).width())
                    FitWindow(w);
            });
        HoldText(edit);
    }
}

// Lays out now what changed inside the window (a text box that holds a
// longer text, a label given a new text), innermost widgets first. Qt
// passes such a change up one widget at each turn of the event loop, so
// the window's size hint would learn of it only after the window is
// shown and mapped, and it would grow then: a dialog that grows once the
// window manager has it can stay where its smaller self was centred, its
// right edge off the screen. Answers whether any layout was redone. A main
// window places its client area and status bar itself, as it is resized.
bool SettleLayouts(QWidget* window) {
    if (qobject_cast<QMainWindow*>(window)) return false;
    bool redone = false;
    const QList<QWidget*> inside = window->findChildren<QWidget*>();
    // Each widget after every widget inside it.
    for (auto it = inside.crbegin(); it != inside.crend(); ++it)
        if (QLayout* layout = (*it)->layout(); layout && (*it)->window() == window)
            redone = layout->activate() || redone;
    if (QLayout* layout = window->layout()) redone = layout->activate() || redone;
    return redone;
}

// The size a window shows in where the screen has room for it: what its
// layout asks for, within the window's own limits. Qt's first size of a
// window is that bounded to two thirds of the screen, which squeezes the
// fields of a window that would fit whole (684 of 727 px at 1024x768).
QSize NaturalSize(const QWidget* window) {
    QSize natural = window->sizeHint();
    if (!natural.isValid()) return window->size();
    if (QLayout* layout = window->layout(); layout && layout->hasHeightForWidth())
        natural.setHeight(layout->totalHeightForWidth(natural.width()));
    return natural.expandedTo(window->minimumSize()).boundedTo(window->maximumSize());
}

// The window's size for the available area: its natural size where that
// fits, a window the program has not sized itself; else as much of it as
// fits, through a scroll area where its layout cannot shrink that far (a
// main window's client area is in one from its first showing on). In
// either case at least as wide as its title bar needs to show its caption
// whole, where the area has room for that.
void FitSize(QWidget* window) {
    // A main window's client area always scrolls: the window can be made
    // smaller than the client area's design, which keeps its size.
    if (qobject_cast<QMainWindow*>(window)) Scrolled(window);
    HoldFieldTexts(window);
    SettleLayouts(window);
    const QSize room = AvailableArea(window).size() - FrameExtra(window);
    const int caption = std::min(
        {CaptionWidth(window->windowTitle(), window), room.width(), window->maximumWidth()});
    QSize needed = window->minimumSizeHint().expandedTo(window->minimumSize());
    // A window whose frames wrap into more rows where it is narrower needs,
    // at the width it gets, the height its frames take at that width.
    QLayout* own = window->layout();
    const bool wraps = own && own->hasHeightForWidth();
    const int widthToBe = std::min(std::max(NaturalSize(window).width(), caption), room.width());
    if (wraps && needed.width() <= room.width())
        needed.setHeight(std::max(needed.height(), own->totalHeightForWidth(widthToBe)));
    if (needed.width() > room.width() || needed.height() > room.height()) {
        QWidget* contents = Scrolled(window);
        if (!contents) return;
        window->setMinimumSize(window->minimumSize().boundedTo(room));
        window->layout()->activate();
        // As large as the contents and the buttons below them, scroll
        // bars included, where there is room. Contents without a layout
        // (a main window's client area) ask for their minimum size.
        QSize inner = contents->sizeHint()
                          .expandedTo(contents->minimumSizeHint())
                          .expandedTo(contents->minimumSize());
        const QSize outer = window->layout()->sizeHint();
        const QSize scrollHint = contents->parentWidget()->parentWidget()->sizeHint();
        const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // Frames that wrap take the width there is, beside the vertical
        // bar, and scroll only up and down.
        QLayout* flows = contents->layout();
        const bool narrower = flows && flows->hasHeightForWidth() &&
                              contents->minimumSizeHint().width() + bar <= room.width();
        if (narrower)
            inner = QSize(std::min(inner.width(), room.width() - bar),
                          flows->totalHeightForWidth(std::min(inner.width(), room.width() - bar)));
        QSize want(std::max({inner.width(), outer.width(), caption}),
                   inner.height() + outer.height() - scrollHint.height());
        if (want.height() > room.height()) want.rwidth() += bar;
        if (want.width() > room.width() && !narrower) want.rheight() += bar;
        window->resize(want.boundedTo(room));
        return;
    }
    if (!window->testAttribute(Qt::WA_Resized)) {
        // Qt sizes such a window afresh at each showing; so does this.
        QSize natural = NaturalSize(window);
        natural.setWidth(std::max(natural.width(), caption));
        if (wraps) natural.setHeight(own->totalHeightForWidth(widthToBe));
        window->resize(natural.boundedTo(room));
        window->setAttribute(Qt::WA_Resized, false);
    } else if (window->width() > room.width() || window->height() > room.height() ||
               window->width() < caption) {
        window->resize(QSize(std::max(window->width(), caption), window->height()).boundedTo(room));
    }
}

// A message box sizes itself to its text as it is shown: as wide as its
// text on one line, or wrapped at a width of its own within the screen (a
// word wider than that line, a path without blanks, broken anywhere), and
// as tall as the wrapped text; then it fixes its size. The window pattern's
// scroll area would make it size itself to that instead (a sliver with
// neither its text nor its buttons), so a box is kept to its own size, only
// made no wider than the available area, and a text too tall for the area
// scrolls inside the box above its buttons, which stay in view.

// The width a box took for its text as it was first shown, and whether its
// text wraps, taken up again at each of its layout's changes.
constexpr const char* kBoxWidthProperty = "veskBoxWidth";
constexpr const char* kBoxBreaksProperty = "veskBoxBreaksWords";

QLabel* BoxText(QMessageBox* box) {
    return box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
}

// Wraps the label's text at blanks and breaks a word longer than a line
// where the line ends. The label's own minimum, a line as wide as its
// longest word, is set aside.
void BreakLongWords(QLabel* label) {
    label->setWordWrap(true);
    label->setMinimumWidth(1);
    // A label draws through a document of its own where its text can be
    // selected, and only there can its lines be broken inside a word.
    if (!label->findChild<QTextDocument*>())
        label->setTextInteractionFlags(label->textInteractionFlags() | Qt::TextSelectableByMouse);
    // The label sets its document's wrapping as it lays its text out after
    // a change: laid out first, so that the breaking below stays.
    (void)label->heightForWidth(label->width());
    if (auto* document = label->findChild<QTextDocument*>()) {
        QTextOption option = document->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document->setDefaultTextOption(option);
    }
}

// The label moved into a scroll area in its place in the box's grid.
void ScrollBoxText(QMessageBox* box, QGridLayout* grid, QLabel* label) {
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    grid->removeWidget(label);
    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("MsgBoxScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The buttons keep the keys; the text scrolls with the wheel and its bar.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(label);
    grid->addWidget(scroll, row, column, rows, columns);
    scroll->show();
}

void FitMessageBox(QMessageBox* box) {
    QLabel* label = BoxText(box);
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!label || !grid) return;
    const QSize room = AvailableArea(box).size() - FrameExtra(box);
    if (!box->property(kBoxWidthProperty).isValid()) {
        // The box's own width, from its first showing, where the area has
        // room for it.
        const int width = std::min(box->width(), room.width());
        const bool breaks =
            width < box->width() || (label->wordWrap() && grid->totalMinimumSize().width() > width);
        box->setProperty(kBoxWidthProperty, width);
        box->setProperty(kBoxBreaksProperty, breaks);
    }
    int width = std::min(box->property(kBoxWidthProperty).toInt(), room.width());
    if (box->property(kBoxBreaksProperty).toBool()) BreakLongWords(label);
    grid->activate();
    if (!box->findChild<QScrollArea*>(QStringLiteral("MsgBoxScroll"))) {
        const int height = grid->hasHeightForWidth() ? grid->totalHeightForWidth(width)
                                                     : grid->totalSizeHint().height();
        if (height <= room.height()) {
            // The slack within the area: a text as tall as the area still
            // shows without a scroll bar.
            const int slack = RoundingSlack(box);
            box->setFixedSize(std::min(width + slack, room.width()),
                              std::min(height + slack, room.height()));
            QCoreApplication::removePostedEvents(box, QEvent::LayoutRequest);
            return;
        }
        ScrollBoxText(box, grid, label);
        // Wider by the scroll bar, where there is room, so that the lines
        // keep their breaks.
        width =
            std::min(width + box->style()->pixelMetric(QStyle::PM_ScrollBarExtent), room.width());
        box->setProperty(kBoxWidthProperty, width);
    }
    label->setWordWrap(true);
    box->setFixedSize(width, room.height());
    grid->activate();
    QCoreApplication::removePostedEvents(box, QEvent::LayoutRequest);
}

// Keeps a shown box at its own size: after a change of its layout (a text
// set anew), of its font or of its style, which it answers by sizing itself
// afresh, no wider nor taller than the area.
class MessageBoxFit final : public QObject {
public:
    static constexpr const char* kName = "VeskMessageBoxFit";
    explicit MessageBoxFit(QMessageBox* box) : QObject(box) {
        setObjectName(QLatin1String(kName));
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // A box being destroyed is a QMessageBox no more by the time its
        // QWidget part sends its last events.
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box || !box->isVisible()) return false;
        switch (e->type()) {
        case QEvent::LayoutRequest:
            // The box's own answer (fixing its size to its layout's, a
            // scroll area's if the text scrolls) is set aside.
            if (box->layout()) box->layout()->activate();
            FitMessageBox(box);
            return true;
        case QEvent::FontChange:
        case QEvent::StyleChange:
            static_cast<QObject*>(box)->event(e);
            FitMessageBox(box);
            return true;
        default:
            return false;
        }
    }
};

// Moves the window's frame inside the available area where it reaches past
// it: back to its placed point if the window manager framed it elsewhere.
void KeepInside(QWidget* w) {
    const QRect area = AvailableArea(w);
    const QSize frame = w->size() + FrameExtra(w);
    const QPoint at = FrameTopLeft(w);
    QPoint p = at;
    p.setX(std::max(area.left(), std::min(p.x(), area.left() + area.width() - frame.width())));
    p.setY(std::max(area.top(), std::min(p.y(), area.top() + area.height() - frame.height())));
    if (p != at) PlaceFrame(w, p);
}

// How deep the pattern is in its own placing of a window: the resizes it
// makes there are placed by itself, not by PlaceAfterResize.
int& PatternPlacing() {
    static int depth = 0;
    return depth;
}

class PlacingScope {
public:
    PlacingScope() { ++PatternPlacing(); }
    ~PlacingScope() { --PatternPlacing(); }
    PlacingScope(const PlacingScope&) = delete;
    PlacingScope& operator=(const PlacingScope&) = delete;
};

// Places a shown window again: fitted to the area first where `fit` (never
// moved while larger than the area, which a window manager may answer by
// keeping the old size), then centred over its owner (`centre`) or its frame
// put back at `back`, and moved inside the area.
void PlaceAgain(QWidget* w, bool fit, bool centre, const std::optional<QPoint>& back) {
    PlacingScope placing;
    if (fit && !qobject_cast<QMessageBox*>(w)) FitSize(w);
    if (centre)
        CentreOverOwner(w);
    else if (back)
        PlaceFrame(w, *back);
    KeepInside(w);
}

// Once the window manager has framed a window just shown (or a manager
// started later frames it, long after it was shown and painted), with the
// frame it gives it now known: a frame the manager put elsewhere than the
// pattern placed it goes back there, and a frame that reaches past the area
// (placed with a frame guessed smaller, or by the manager itself) is fitted
// and moved inside. Until then the window is checked as it is first put on
// the screen, with its frame as guessed.
class SettleWhenFramed final : public QObject {
public:
    static constexpr const char* kName = "VeskSettleWhenFramed";
    SettleWhenFramed(QWidget* window, QWindow* handle) : QObject(handle), window_(window) {
        setObjectName(QLatin1String(kName));
        handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* handle = static_cast<QWindow*>(watched);
        if (e->type() != QEvent::Expose && e->type() != QEvent::Move && e->type() != QEvent::Resize)
            return false;
        if (!handle->isExposed() || !window_) return false;
        const bool framed = Framed(window_);
        if (exposed_ && !framed) return false;
        exposed_ = true;
        // After the manager's own placing, which follows the mapping.
        QTimer::singleShot(0, window_, [w = window_, framed] {
            if (!w || !w->isVisible()) return;
            const QVariant placed = w->property(kFramePlaceProperty);
            const bool away =
                framed && placed.isValid() &&
                (FrameTopLeft(w) - placed.toPoint()).manhattanLength() > 2 * RoundingSlack(w);
            const bool outside =
                !AvailableArea(w).contains(QRect(FrameTopLeft(w), w->size() + FrameExtra(w)));
            PlaceAgain(w, outside, framed && w->property(kCentredProperty).toBool(),
                       away ? std::optional<QPoint>(placed.toPoint()) : std::nullopt);
        });
        if (framed) {
            handle->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    bool exposed_ = false;
};

// Where a window stands after the program or its layout changed its size
// while shown (a layout that grows once shown, a dialog's "Options >>" that
// makes it taller), once the resizes at hand are done: a window the pattern
// centred is centred again at its new size until the window manager has
// framed it (then SettleWhenFramed centres it with its frame, and the user
// may have moved it since), and any window is moved inside the area, fitted
// to it first where it has grown larger. A resize of the user's, through the
// window manager, is theirs; the pattern places its own as it makes them.
constexpr const char* kReplacePendingProperty = "veskReplacePending";

void PlaceAfterResize(QWidget* w) {
    if (w->property(kReplacePendingProperty).toBool()) return;
    w->setProperty(kReplacePendingProperty, true);
    QTimer::singleShot(0, w, [w] {
        w->setProperty(kReplacePendingProperty, QVariant());
        if (!w->isVisible()) return;
        const QSize frame = w->size() + FrameExtra(w), room = AvailableArea(w).size();
        PlaceAgain(w, frame.width() > room.width() || frame.height() > room.height(),
                   !Framed(w) && w->property(kCentredProperty).toBool(), std::nullopt);
    });
}

class WindowPatternFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        const QEvent::Type type = e->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Resize) return false;
        if (e->spontaneous() || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!FollowsPattern(w)) return false;
        if (type == QEvent::Resize) {
            if (w->isVisible() && PatternPlacing() == 0) PlaceAfterResize(w);
            return false;
        }
        if (type == QEvent::Hide) {
            // A window centred before any window manager framed it was
            // placed with a guessed frame, and no user could move it
            // without one: it is centred afresh when shown again.
            if (!Framed(w) && w->property(kCentredProperty).toBool())
                w->setProperty(kPlaceProperty, QVariant());
            else
                w->setProperty(kPlaceProperty, FrameTopLeft(w));
            return false;
        }
        // Moved by the program before its first showing (a dialog's own
        // centring, as it is shown, clears the mark, and the pattern's
        // placing sets it).
        PlacingScope placing;
        const bool programMoved =
            w->testAttribute(Qt::WA_Moved) && !w->property(kFramePlaceProperty).isValid();
        // Sized first, so that a window is centred at the size it shows in;
        // the place it was left at overrides that. A message box sizes
        // itself as it is shown, and is fitted and centred again after.
        auto* box = qobject_cast<QMessageBox*>(w);
        NameListsByWhatTheyChoose(w);
        if (!box) FitSize(w);
        static_cast<QObject*>(w)->event(e);
        // What the window changed in itself as it was shown, at the size it
        // then needs, before the window system has it.
        if (!box && SettleLayouts(w)) FitSize(w);
        const QVariant place = w->property(kPlaceProperty);
        if (box) {
            if (!box->findChild<QObject*>(QLatin1String(MessageBoxFit::kName),
                                          Qt::FindDirectChildrenOnly))
                new MessageBoxFit(box);
            FitMessageBox(box);
        }
        // A dialog is centred with the frames as the pattern knows them,
        // not the dialog's own guess of a frame.
        const bool centre =
            !place.isValid() && !qobject_cast<QMainWindow*>(w) && (box || !programMoved);
        w->setProperty(kCentredProperty, centre);
        if (place.isValid())
            PlaceFrame(w, place.toPoint());
        else if (centre)
            CentreOverOwner(w);
        else if (w->testAttribute(Qt::WA_Moved))
            // Where the program moved it: move()'s place, the frame's.
            PlaceFrame(w, w->pos());
        KeepInside(w);
        if (QWindow* handle = w->windowHandle();
            handle && !handle->findChild<QObject*>(QLatin1String(SettleWhenFramed::kName),
                                                   Qt::FindDirectChildrenOnly))
            new SettleWhenFramed(w, handle);
        return true;
    }
};

// Ends `loop` once the window is on the screen.
class ExposeWatch final : public QObject {
public:
    ExposeWatch(QWindow* window, QEventLoop* loop) : window_(window), loop_(loop) {
        window->installEventFilter(this);
    }
    ~ExposeWatch() override {
        if (window_) window_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Expose && window_ && window_->isExposed())
            QTimer::singleShot(0, loop_, &QEventLoop::quit);
        return false;
    }

private:
    QPointer<QWindow> window_;
    QEventLoop* loop_;
};

// The longest a window manager is given to map a window: beyond that the
// program goes on, as it did before it waited.
constexpr int kExposeWaitMs = 1000;

} // namespace

void ScrollFreeText(QLineEdit* box) {
    box->setProperty(kScrollsTextProperty, true);
}

void InstallWindowPattern() {
    QCoreApplication* app = QCoreApplication::instance();
    const QString name = QStringLiteral("VeskWindowPattern");
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* filter = new WindowPatternFilter(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

QRect AvailableArea(const QWidget* window) {
    if (TestArea()) return *TestArea();
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void SetAvailableAreaForTests(std::optional<QRect> area) {
    TestArea() = area;
}

QSize FrameExtra(const QWidget* window) {
    QSize extra = OwnFrameExtra(window);
    if (!extra.isEmpty()) return extra;
    const QWidget* owner = window && window->parentWidget() ? window->parentWidget()->window()
                                                            : QApplication::activeWindow();
    if (owner && owner != window) extra = OwnFrameExtra(owner);
    return extra.isEmpty() ? QSize(0, 0) : extra;
}

void ShowPainted(QWidget* window) {
    window->show();
    window->raise();
    // A window manager maps a new window a moment after it is shown; a
    // repaint before then reaches nothing, and the window stays black while
    // the caller keeps the thread busy.
    if (QWindow* handle = window->windowHandle(); handle && !handle->isExposed()) {
        QEventLoop loop;
        ExposeWatch watch(handle, &loop);
        QTimer::singleShot(kExposeWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Only a mapped window has the window manager's frame. One first
        // sized without knowing it (the main window, shown before any window
        // whose frame could stand for its own) can reach past the area by
        // its title bar: it is fitted again now that the frame is known.
        const QSize framed = window->size() + FrameExtra(window);
        const QRect area = AvailableArea(window);
        if (FollowsPattern(window) &&
            (framed.width() > area.width() || framed.height() > area.height()))
            FitWindow(window);
    }
    window->repaint();
}

void FitWindow(QWidget* window) {
    PlacingScope placing;
    FitSize(window);
    KeepInside(window);
}

} // namespace vesk
