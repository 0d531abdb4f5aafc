#include "core/ui/ButtonCaptions.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPen>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Relative luminance of a colour on a screen (sRGB), 0 for black to 1 for white.
double Luminance(const QColor& c) {
    const auto linear = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The ratio of the lighter colour's luminance to the darker's, each with
// the screen's flare (0.05): 1 for one colour, 21 for black on white.
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a) + 0.05, lb = Luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

QColor Mix(const QColor& from, const QColor& to, double part) {
    const auto at = [part](double a, double b) { return a + (b - a) * part; };
    return QColor::fromRgbF(float(at(from.redF(), to.redF())),
                            float(at(from.greenF(), to.greenF())),
                            float(at(from.blueF(), to.blueF())));
}

// Black or white, whichever reads better on `fill` (at least 4.5:1 on any colour).
QColor BlackOrWhiteOn(const QColor& fill) {
    return Contrast(Qt::black, fill) >= Contrast(Qt::white, fill) ? QColor(Qt::black)
                                                                  : QColor(Qt::white);
}

// A disabled caption at least this far from its button's colour still reads
// as disabled beside the enabled captions (4.5:1 and more) and stays legible.
constexpr double kReadableContrast = 3.0;
// An enabled caption this near its button's colour is replaced by black or white.
constexpr double kCaptionContrast = 4.5;

// The caption colour of a button that cannot be pressed: its contrast with
// the button's colour (`palette`'s Button) is at least kReadableContrast.
QColor ReadableDisabledCaption(const QPalette& palette) {
    const QColor fill = palette.color(QPalette::Disabled, QPalette::Button);
    QColor caption = palette.color(QPalette::Active, QPalette::ButtonText);
    if (Contrast(caption, fill) < kCaptionContrast) caption = BlackOrWhiteOn(fill);
    // Dimmed towards the button by at most 40 %, less where that would not read.
    for (int step = 8; step > 0; --step) {
        const QColor dimmed = Mix(caption, fill, step * 0.05);
        if (Contrast(dimmed, fill) >= kReadableContrast) return dimmed;
    }
    return caption;
}

// The keyboard focus ring of a painted or checked button: the button's
// caption colour where that reads on its face, else black or white,
// whichever reads better (at least 4.5:1 on any colour).
QColor ReadableFocusRing(const QPalette& palette) {
    const QColor fill = palette.color(QPalette::Button);
    const QColor caption = palette.color(QPalette::ButtonText);
    return Contrast(caption, fill) >= kReadableContrast ? caption : BlackOrWhiteOn(fill);
}

// The ring lies this far inside the button's edge, inside its frame and
// clear of the caption, and is this wide (device-independent pixels).
constexpr int kFocusInset = 3;
constexpr int kFocusWidth = 2;

class ReadableCaptionStyle final : public QProxyStyle {
public:
    explicit ReadableCaptionStyle(QStyle* base) : QProxyStyle(base) {
        setObjectName(QStringLiteral("VeskReadableCaptions"));
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element == CE_PushButtonLabel && button && !(button->state & State_Enabled) &&
            OwnLook(*button)) {
            QStyleOptionButton readable(*button);
            readable.palette.setColor(QPalette::ButtonText,
                                      ReadableDisabledCaption(button->palette));
            QProxyStyle::drawControl(element, &readable, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
        // The style marks the keyboard's focus with a thin line in a dark
        // shade of the selection colour, which all but vanishes on a blue
        // button: a painted or checked button gets a ring that reads on it.
        if (element == CE_PushButton && button && (button->state & State_HasFocus) &&
            (button->state & State_KeyboardFocusChange) && OwnLook(*button)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, false);
            QPen pen(ReadableFocusRing(button->palette), kFocusWidth);
            pen.setJoinStyle(Qt::MiterJoin);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            // A pen of even width straddles its path: the path half a width
            // inside the ring's outer edge.
            const int edge = kFocusInset + kFocusWidth / 2;
            painter->drawRect(button->rect.adjusted(edge, edge, -edge, -edge));
            painter->restore();
        }
    }

private:
    // Checked, or painted a colour other than the style's own buttons'.
    static bool OwnLook(const QStyleOptionButton& button) {
        const QColor own = button.palette.color(QPalette::Disabled, QPalette::Button);
        return (button.state & State_On) ||
               own != QApplication::palette().color(QPalette::Disabled, QPalette::Button);
    }
};

// The widgets under a root so marked take the style of GiveReadableButtonCaptions.
constexpr const char* kOwnStyleProperty = "veskReadableCaptions";

bool UnderMarkedRoot(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->property(kOwnStyleProperty).toBool()) return true;
    return false;
}

// Gives its style to each widget under a marked root as the widget is
// polished, before the widget handles that: it is then polished by this
// style alone. The style goes with the filter, a child of the application.
class OwnStyleFilter final : public QObject {
public:
    OwnStyleFilter(QObject* app, QStyle* base)
        : QObject(app), style_(new ReadableCaptionStyle(base)) {
        setObjectName(QStringLiteral("VeskReadableCaptionsFilter"));
        style_->setParent(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Polish || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->testAttribute(Qt::WA_SetStyle) && UnderMarkedRoot(w)) w->setStyle(style_);
        return false;
    }

private:
    QStyle* style_;
};

// A style of its own of the kind the application shows now, for the proxy
// to take; none (the platform's default) where it cannot be made by name.
QStyle* BaseOfApplicationStyle() {
    const QStyle* style = QApplication::style();
    return style ? QStyleFactory::create(style->name()) : nullptr;
}

} // namespace

void InstallReadableButtonCaptions() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    QStyle* style = QApplication::style();
    if (!style || style->objectName() == QLatin1String("VeskReadableCaptions")) return;
    QStyle* base = BaseOfApplicationStyle();
    if (!base) return;
    QApplication::setStyle(new ReadableCaptionStyle(base));
}

void GiveReadableButtonCaptions(QWidget* root) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || !root) return;
    root->setProperty(kOwnStyleProperty, true);
    const QString name = QStringLiteral("VeskReadableCaptionsFilter");
    if (app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    app->installEventFilter(new OwnStyleFilter(app, BaseOfApplicationStyle()));
}

} // namespace vesk
