#include "core/ui/WindowPattern.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace vesk {

namespace {

std::optional<QRect>& TestArea() {
    static std::optional<QRect> area;
    return area;
}

// Where a window was when it was last hidden: its frame's top left, the
// position move() takes. The client area's top left would put it lower by
// the title bar's height at each showing.
constexpr const char* kPlaceProperty = "veskWindowPlace";

QSize OwnFrameExtra(const QWidget* w) {
    if (!w || !w->isWindow()) return {};
    const QSize extra = w->frameGeometry().size() - w->geometry().size();
    return extra.isValid() ? extra : QSize();
}

bool FollowsPattern(const QWidget* w) {
    if (!w->isWindow() || qobject_cast<const QMainWindow*>(w)) return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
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

// The window's layout moved into a scroll area that fills the window. A row
// of buttons at its foot stays below the scroll area, always in view.
QWidget* Scrolled(QWidget* window) {
    if (auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("WindowScroll"),
                                                       Qt::FindDirectChildrenOnly))
        return scroll->widget();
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
    auto* scroll = new QScrollArea(window);
    scroll->setObjectName(QStringLiteral("WindowScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(contents);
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

void KeepInside(QWidget* w) {
    const QRect area = AvailableArea(w);
    const QSize frame = w->size() + FrameExtra(w);
    QPoint p = w->pos();
    p.setX(std::max(area.left(), std::min(p.x(), area.left() + area.width() - frame.width())));
    p.setY(std::max(area.top(), std::min(p.y(), area.top() + area.height() - frame.height())));
    if (p != w->pos()) w->move(p);
}

class WindowPatternFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->spontaneous() || !watched->isWidgetType()) return false;
        if (e->type() != QEvent::Show && e->type() != QEvent::Hide) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!FollowsPattern(w)) return false;
        if (e->type() == QEvent::Hide) {
            w->setProperty(kPlaceProperty, w->pos());
            return false;
        }
        // The window's own handling first: a dialog centres itself over
        // its parent there, which the place it was left at overrides.
        static_cast<QObject*>(w)->event(e);
        const QVariant place = w->property(kPlaceProperty);
        if (place.isValid()) w->move(place.toPoint());
        FitWindow(w);
        return true;
    }
};

} // namespace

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

void FitWindow(QWidget* window) {
    const QSize room = AvailableArea(window).size() - FrameExtra(window);
    const QSize needed = window->minimumSizeHint().expandedTo(window->minimumSize());
    if (needed.width() > room.width() || needed.height() > room.height()) {
        if (QWidget* contents = Scrolled(window)) {
            window->setMinimumSize(window->minimumSize().boundedTo(room));
            window->layout()->activate();
            // As large as the contents and the buttons below them, scroll
            // bars included, where there is room.
            const QSize inner = contents->sizeHint().expandedTo(contents->minimumSizeHint());
            const QSize outer = window->layout()->sizeHint();
            const QSize scrollHint = contents->parentWidget()->parentWidget()->sizeHint();
            QSize want(std::max(inner.width(), outer.width()),
                       inner.height() + outer.height() - scrollHint.height());
            const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            if (want.height() > room.height()) want.rwidth() += bar;
            if (want.width() > room.width()) want.rheight() += bar;
            window->resize(want.boundedTo(room));
        }
    } else if (window->width() > room.width() || window->height() > room.height()) {
        window->resize(window->size().boundedTo(room));
    }
    KeepInside(window);
}

} // namespace vesk
