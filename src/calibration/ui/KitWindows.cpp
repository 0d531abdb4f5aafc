/*
 * Builds the kit-parameter window, the kit editor and the editor's thru-loss plot.
 * CalKitFormWindow lays out one group per port, and every box, radio button and check box writes
 * its value into session_.windows.CalKitForm as it changes. Refresh reads that record back after
 * EnsureCalKitFormLoaded, and the load and apply buttons call their store functions and then
 * Refresh. NewCalKitWindow does the same against session_.calStore.KitEditor, but its buttons go
 * through Act, which refreshes this window and then every window through the host. ThruLossPlot
 * reads KitEditor.ThruLossPlot on each paint, so Refresh only has to ask it to repaint.
 */
#include "calibration/ui/KitWindows.h"

#include "calibration/CalibrationStore.h"
#include "calibration/KitEditor.h"
#include "calibration/KitForm.h"
#include "calibration/ui/CalibrationWindow.h"
#include "core/CalibrationWindowNames.h"
#include "core/WindowTable.h"
#include "core/records/CalibrationWindowState.h"
#include "core/ui/ControlBinding.h"
#include "core/ui/FrameFlow.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vesk {

CalKitFormWindow::CalKitFormWindow(Session& session, std::function<void()> showEditor,
                                   QWidget* parent)
    : QDialog(parent), session_(session) {
    // The object name and the caption both come from the kCalKitForm key.
    setObjectName(QLatin1String(kCalKitForm));
    setWindowTitle(QString::fromUtf8(WindowCaption(kCalKitForm)));
    setModal(false);
    auto* layout = new QVBoxLayout(this);

    // Makes text box number i, keeps it in text_[i] and copies each edit into the record's
    // Text[i]; at() throws if i lies past the record's array.
    auto addText = [this](QWidget* parent, int i) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QStringLiteral("Text%1").arg(i));
        text_[std::size_t(i)] = e;
        OnTextChanged(e, this, [this, i](const QString& t) {
            session_.windows.CalKitForm.Text.at(std::size_t(i)) = t.toStdString();
        });
        return e;
    };
    // Makes check box number i; each tick stores 1 and each untick stores 0 in the record's
    // Check[i].
    auto addCheck = [this](QWidget* parent, int i, const char* caption, const char* tip) {
        auto* c = new QCheckBox(QString::fromLatin1(caption), parent);
        c->setObjectName(QStringLiteral("Check%1").arg(i));
        c->setToolTip(QString::fromLatin1(tip));
        check_[std::size_t(i)] = c;
        OnTicked(c, this, [this, i](bool ticked) {
            session_.windows.CalKitForm.Check.at(std::size_t(i)) = ticked ? 1 : 0;
        });
        return c;
    };
    const char* const loadTip =
        "Checked if matched load data is available. Use Kit Editor to change";
    const char* const offsetTip = "Reference plane offset of open and short circuit Standards";
    const char* const coefTip =
        "Open circuit capacitance coefficient. Not applicable if Open data available";

    // One half of the window per port.
    struct Port {
        // The control numbers each role uses on this port. For example, port 2's kit name is
        // Text3, its sex options are Option3 and Option4, and its coefficients start at Text9.
        int port, name, female, male, openOffset, shortOffset, openLoss, shortLoss, c0, l, load,
            shortOpen;
        const char *title, *c0Label, *shortOpenCaption;
    };
    // The two ports share no control numbers, so one record can hold both halves.
    const Port ports[] = {
        {1, 1, 1, 2, 2, 16, 18, 19, 4, 13, 1, 4, "Port 1", "C0 (10^-15)",
         "Short and Open data avaiable"},
        {2, 3, 3, 4, 8, 17, 21, 20, 9, 14, 2, 5, "Port 2", "C0(10^-15)",
         "Short and Open data available"},
    };
    // The two ports side by side where the window is wide enough.
    auto* halves = new FrameFlowLayout(2);
    layout->addLayout(halves);
    for (const Port& p : ports) {
        auto* half = new QGroupBox(QString::fromLatin1(p.title), this);
        half->setObjectName(QStringLiteral("FramePort%1").arg(p.port));
        auto* g = new QGridLayout(half);
        g->addWidget(new QLabel(QStringLiteral("Kit name"), half), 0, 0);
        g->addWidget(addText(half, p.name), 0, 1, 1, 3);
        auto* sex = new QGroupBox(QStringLiteral("Kit parameters"), half);
        auto* sl = new QHBoxLayout(sex);
        // One radio button per sex, numbered with the port's female or male option number.
        for (int o : {p.female, p.male}) {
            auto* r = new QRadioButton(
                o == p.female ? QStringLiteral("Female") : QStringLiteral("Male"), sex);
            r->setObjectName(QStringLiteral("Option%1").arg(o));
            option_[std::size_t(o)] = r;
            sl->addWidget(r);
            // The port is copied because the lambda outlives the loop's reference into the local
            // ports array, which is gone once the constructor returns.
            const int port = p.port;
            // Choosing stores the option's own number in that port's field, so choosing Option4
            // sets Port2SexOption to 4. The Refresh that follows re-shows both pairs.
            OnChosen(r, this, [this, port, o] {
                if (port == 1)
                    session_.windows.CalKitForm.Port1SexOption = o;
                else
                    session_.windows.CalKitForm.Port2SexOption = o;
                Refresh();
            });
        }
        g->addWidget(sex, 1, 0, 1, 4);
        g->addWidget(new QLabel(QStringLiteral("Open offset (mm)"), half), 2, 0);
        g->addWidget(addText(half, p.openOffset), 2, 1);
        g->addWidget(new QLabel(QStringLiteral("Loss (Gohm/s)"), half), 2, 2);
        g->addWidget(addText(half, p.openLoss), 2, 3);
        g->addWidget(new QLabel(QStringLiteral("Short offset (mm)"), half), 3, 0);
        g->addWidget(addText(half, p.shortOffset), 3, 1);
        g->addWidget(new QLabel(QStringLiteral("Loss (Gohm/s)"), half), 3, 2);
        g->addWidget(addText(half, p.shortLoss), 3, 3);
        // The tooltips are set here because text_ holds these boxes only after the addText calls
        // above.
        text_[std::size_t(p.openOffset)]->setToolTip(QString::fromLatin1(offsetTip));
        text_[std::size_t(p.shortOffset)]->setToolTip(QString::fromLatin1(offsetTip));
        // The losses come only from kit and calibration files.
        text_[std::size_t(p.openLoss)]->setReadOnly(true);
        text_[std::size_t(p.shortLoss)]->setReadOnly(true);
        auto* coef = new QGroupBox(QStringLiteral("Open capacitance coefficients"), half);
        auto* cl = new QGridLayout(coef);
        const char* const labels[] = {p.c0Label, "C1(10^-27)", "C2(10^-36)", "C3(10^-45)"};
        // The coefficient boxes are numbered from p.c0 on, so port 1 uses Text4 to Text7 and port
        // 2 uses Text9 to Text12.
        for (int c = 0; c < 4; ++c) {
            cl->addWidget(new QLabel(QString::fromLatin1(labels[c]), coef), 0, c);
            QLineEdit* e = addText(coef, p.c0 + c);
            e->setToolTip(QString::fromLatin1(coefTip));
            cl->addWidget(e, 1, c);
        }
        g->addWidget(coef, 4, 0, 1, 4);
        auto* inductance = new QGroupBox(QStringLiteral("Short inductance"), half);
        auto* il = new QHBoxLayout(inductance);
        il->addWidget(new QLabel(QStringLiteral("L (pH)"), inductance));
        il->addWidget(addText(inductance, p.l));
        g->addWidget(inductance, 5, 0, 1, 2);
        g->addWidget(addCheck(half, p.load, "Load data available", loadTip), 6, 0, 1, 2);
        g->addWidget(addCheck(half, p.shortOpen, p.shortOpenCaption, ""), 6, 2, 1, 2);
        // Only port 1's half holds the thru check box (Check3) and the read-only thru length box
        // (Text15).
        if (p.port == 1) {
            g->addWidget(addCheck(half, 3, "Thru data available",
                                  "Checked if Thru data is available. Use Kit Editor to change"),
                         7, 0, 1, 2);
            auto* thru = new QGroupBox(QStringLiteral("Thru length (mm)"), half);
            auto* tl = new QHBoxLayout(thru);
            QLineEdit* e = addText(thru, 15);
            e->setReadOnly(true);
            tl->addWidget(e);
            g->addWidget(thru, 7, 2, 1, 2);
        }
        halves->addWidget(half);
    }

    auto* buttons = new QHBoxLayout;
    auto* loadP1 = MakeButton(this, "Command1", "Load P1 Kit");
    auto* loadP2 = MakeButton(this, "Command5", "Load P2 Kit");
    auto* apply = MakeButton(this, "Command4", "Apply");
    auto* editor = MakeButton(this, "Command2", "Cal Kit Editor");
    auto* close = MakeButton(this, "Command3", "Close");
    for (QPushButton* b : {loadP1, loadP2, apply, editor, close})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // Loads port 1's kit through the store, then Refresh shows what the load put into the record.
    connect(loadP1, &QPushButton::clicked, this, [this] {
        CalKitLoadClick(session_, 1);
        Refresh();
    });
    connect(loadP2, &QPushButton::clicked, this, [this] {
        CalKitLoadClick(session_, 2);
        Refresh();
    });
    connect(apply, &QPushButton::clicked, this, [this] {
        CalKitApplyClick(session_);
        Refresh();
    });
    // showEditor is captured by value; if it is empty, the button does nothing.
    connect(editor, &QPushButton::clicked, this, [showEditor] {
        if (showEditor) showEditor();
    });
    // Close only hides, so the window and its record stay for the next show.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

void CalKitFormWindow::Refresh() {
    // The record is loaded first, so the loop below never reads a record that has not been filled.
    EnsureCalKitFormLoaded(session_);
    const CalKitFormState& f = session_.windows.CalKitForm;
    // Numbering starts at 1 and index 0 is never shown. Numbers with no box are skipped.
    for (std::size_t i = 1; i < text_.size(); ++i)
        if (text_[i]) ShowBoxText(text_[i], QString::fromStdString(f.Text.at(i)));
    // An option is shown as chosen where either port's field holds its number. Because the ports'
    // numbers differ (1 and 2 against 3 and 4), each field picks at most one button, and only in
    // its own port.
    for (int o = 1; o < int(option_.size()); ++o)
        ShowChosen(option_[std::size_t(o)], f.Port1SexOption == o || f.Port2SexOption == o);
    // A box is ticked only where the stored value is exactly 1.
    for (std::size_t i = 1; i < check_.size(); ++i)
        ShowTicked(check_[i], f.Check.at(i) == 1);
}

// The close is ignored and the window hidden, so it survives to be shown again.
void CalKitFormWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

// ---- Kit editor -----------------------------------------------------------------

ThruLossPlot::ThruLossPlot(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
    setObjectName(QStringLiteral("NTGraph1"));
    setMinimumSize(320, 200);
    setAutoFillBackground(true);
}

void ThruLossPlot::paintEvent(QPaintEvent*) {
    // The axes are fixed and never fitted to the data.
    constexpr double kXMax = 6, kYMin = -0.08, kYMax = 0.02; // GHz, dB
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm = p.fontMetrics();
    // The left margin fits the widest y label, "-0.08", plus 8 pixels. The bottom leaves two text
    // lines for the frequency numbers and the axis caption.
    const QRectF area(fm.horizontalAdvance(QStringLiteral("-0.08")) + 8, 8,
                      width() - fm.horizontalAdvance(QStringLiteral("-0.08")) - 16,
                      height() - 2 * fm.height() - 16);
    // Maps GHz and dB onto the plot area. For example, x = 3 falls halfway across, and y = -0.03
    // falls halfway up, since (-0.03 + 0.08) / 0.1 = 0.5.
    auto at = [&](double x, double y) {
        return QPointF(area.left() + x / kXMax * area.width(),
                       area.bottom() - (y - kYMin) / (kYMax - kYMin) * area.height());
    };
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(area);
    // Frequency labels 0 to 6 go one text line below the frame, shifted 3 pixels left.
    for (int g = 0; g <= 6; ++g) {
        const QPointF b = at(g, kYMin);
        p.drawText(QPointF(b.x() - 3, b.y() + fm.height()), QString::number(g));
    }
    // Six loss labels run from -0.08 to 0.02 in steps of 0.02, each lowered by half the font
    // ascent so it sits beside its height.
    for (int g = 0; g <= 5; ++g) {
        const double y = kYMin + g * 0.02;
        const QPointF l = at(0, y);
        p.drawText(QPointF(2, l.y() + fm.ascent() / 2.0), QString::number(y, 'f', 2));
    }
    p.drawText(QRectF(area.left(), area.bottom() + fm.height(), area.width(), fm.height()),
               Qt::AlignHCenter, QStringLiteral("Freq (GHz)"));
    p.drawText(QRectF(area.left() + 4, area.top(), 60, fm.height()), Qt::AlignLeft,
               QStringLiteral("(dB)"));
    const auto& points = session_.calStore.KitEditor.ThruLossPlot;
    // With no points, only the frame and the labels are drawn.
    if (points.empty()) return;
    // The path starts at the first point, so the loop's first lineTo adds only a zero-length
    // segment.
    QPainterPath path(at(points.front().first, points.front().second));
    for (const auto& [x, y] : points)
        path.lineTo(at(x, y));
    // Clipping keeps points outside the fixed axis range from drawing past the frame.
    p.setClipRect(area);
    p.setPen(QPen(QColor(0, 0, 255), 1.5)); // "Thru loss"
    p.drawPath(path);
}

NewCalKitWindow::NewCalKitWindow(Session& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    setObjectName(QLatin1String(kNewCalKit));
    setWindowTitle(QString::fromUtf8(WindowCaption(kNewCalKit)));
    setModal(false);
    // Same as the kit form's helper, but edits go into the store's KitEditor.Text.
    auto addText = [this](QWidget* parent, int i) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QStringLiteral("Text%1").arg(i));
        text_[std::size_t(i)] = e;
        OnTextChanged(e, this, [this, i](const QString& t) {
            session_.calStore.KitEditor.Text.at(std::size_t(i)) = t.toStdString();
        });
        return e;
    };
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Kit name"), this), 0, 0);
    grid->addWidget(addText(this, 1), 0, 1, 1, 3);
    auto* sex = new QGroupBox(QStringLiteral("Kit parameters"), this);
    auto* sl = new QHBoxLayout(sex);
    // Female is Option1 and Male is Option2; choosing one stores its number in SexOption and then
    // re-shows both.
    for (int o : {1, 2}) {
        option_[std::size_t(o)] =
            new QRadioButton(o == 1 ? QStringLiteral("Female") : QStringLiteral("Male"), sex);
        option_[std::size_t(o)]->setObjectName(QStringLiteral("Option%1").arg(o));
        sl->addWidget(option_[std::size_t(o)]);
        OnChosen(option_[std::size_t(o)], this, [this, o] {
            session_.calStore.KitEditor.SexOption = o;
            Refresh();
        });
    }
    grid->addWidget(sex, 1, 0, 1, 4);
    // Each entry gives a box's number, its label and the label's grid cell; the box goes in the
    // next column.
    const struct {
        int text;
        const char* label;
        int row, column;
    } boxes[] = {{2, "Open offset (mm)", 2, 0},
                 {12, "Loss (Gohm/s)", 2, 2},
                 {11, "Short offset (mm)", 3, 0},
                 {13, "Loss (Gohm/s)", 3, 2}};
    for (const auto& b : boxes) {
        grid->addWidget(new QLabel(QString::fromLatin1(b.label), this), b.row, b.column);
        grid->addWidget(addText(this, b.text), b.row, b.column + 1);
    }
    auto* coef =
        new QGroupBox(QStringLiteral("Open capacitance coefficients / Short inductance"), this);
    auto* cl = new QGridLayout(coef);
    const char* const labels[] = {"C0(E-15)", "C1(E-27)", "C2(E-36)", "C3(E-45)", "L (pH)"};
    // Text4 to Text7 hold the four coefficients and Text3 holds the inductance, in the order of
    // the labels.
    const int texts[] = {4, 5, 6, 7, 3};
    for (int c = 0; c < 5; ++c) {
        cl->addWidget(new QLabel(QString::fromLatin1(labels[c]), coef), 0, c);
        cl->addWidget(addText(coef, texts[c]), 1, c);
    }
    grid->addWidget(coef, 4, 0, 1, 4);
    // Indexed by check number, with entry 0 left blank; the static_assert keeps one entry for each
    // control.
    static const char* const checks[] = {"", "Load data available", "Thru data available",
                                         "Use ideal Thru model", "Short/Open data available"};
    static_assert(OneEntryPerControl<decltype(check_)>(checks));
    for (int i = 1; i < int(check_.size()); ++i) {
        auto* c = new QCheckBox(QString::fromLatin1(checks[i]), this);
        c->setObjectName(QStringLiteral("Check%1").arg(i));
        check_[std::size_t(i)] = c;
        // Two checks to a row from row 5: Check1 goes at row 5 column 0, Check2 at row 5 column 2,
        // Check3 at row 6 column 0 and Check4 at row 6 column 2.
        grid->addWidget(c, 5 + (i - 1) / 2, (i - 1) % 2 * 2, 1, 2);
        OnTicked(c, this, [this, i](bool ticked) {
            // The ideal-thru tick is stored straight into its slot; the others go through
            // KitEditorCheckClick. Neither path refreshes the window.
            if (i == 3)
                session_.calStore.KitEditor.Check[KitEditorState::IdealThruCheck] = ticked ? 1 : 0;
            else
                KitEditorCheckClick(session_, i, ticked ? 1 : 0);
        });
    }
    auto* model = new QGroupBox(QStringLiteral("Ideal Thru model"), this);
    auto* ml = new QGridLayout(model);
    const char* const modelLabels[] = {"Electrical length (mm)", "Thru loss (Gohm/s)",
                                       "Loss value freq (GHz)"};
    for (int m = 0; m < 3; ++m) {
        ml->addWidget(new QLabel(QString::fromLatin1(modelLabels[m]), model), m, 0);
        // The thru model's three boxes are Text8 to Text10.
        ml->addWidget(addText(model, 8 + m), m, 1);
    }
    auto* calculate = MakeButton(model, "Command5", "Calculate");
    ml->addWidget(calculate, 3, 0, 1, 2);
    // The plot gets the session, not a copy of the points, so each paint shows the store as it is
    // then.
    plot_ = new ThruLossPlot(session, this);

    auto* buttons = new QHBoxLayout;
    auto* newKit = MakeButton(this, "Command4", "New Kit");
    auto* load = MakeButton(this, "Command1", "Load Existing Kit");
    auto* save = MakeButton(this, "Command2", "Save Kit");
    auto* close = MakeButton(this, "Command3", "Close");
    for (QPushButton* b : {newKit, load, save, close})
        buttons->addWidget(b);
    // Every kit action goes through Act, so its results show in this window and in the rest of the
    // program.
    connect(newKit, &QPushButton::clicked, this,
            [this] { Act([this] { NewKitClick(session_); }); });
    connect(load, &QPushButton::clicked, this,
            [this] { Act([this] { LoadExistingKitClick(session_); }); });
    connect(save, &QPushButton::clicked, this, [this] { Act([this] { SaveKitClick(session_); }); });
    connect(calculate, &QPushButton::clicked, this,
            [this] { Act([this] { CalculateThruLossClick(session_); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::hide);

    // The kit's values and the thru model with its plot side by side where
    // the window is wide enough, the model under the values where not.
    auto* values = new QWidget(this);
    // The grid gets a widget of its own so that FrameFlowLayout can place it beside or above the
    // thru column as a single item.
    grid->setContentsMargins(0, 0, 0, 0);
    values->setLayout(grid);
    auto* thru = new QWidget(this);
    auto* right = new QVBoxLayout(thru);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(model);
    right->addWidget(plot_, 1);
    auto* columns = new FrameFlowLayout(2);
    columns->addWidget(values);
    columns->addWidget(thru);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
}

void NewCalKitWindow::Act(const std::function<void()>& action) {
    // The action runs first so that both refreshes show its results; RefreshWindows then brings
    // the other windows up to date with the store.
    action();
    Refresh();
    session_.host.RefreshWindows();
}

void NewCalKitWindow::Refresh() {
    // The editor's record is loaded before it is read.
    EnsureNewCalKitLoaded(session_);
    const KitEditorState& e = session_.calStore.KitEditor;
    // Unlike the kit form, this loop does not skip empty slots, so it expects a box for every
    // number from 1; the constructor makes Text1 to Text13.
    for (std::size_t i = 1; i < text_.size(); ++i)
        ShowBoxText(text_[i], QString::fromStdString(e.Text.at(i)));
    for (int o : {1, 2})
        ShowChosen(option_[std::size_t(o)], e.SexOption == o);
    for (std::size_t i = 1; i < check_.size(); ++i)
        ShowTicked(check_[i], e.Check.at(i) == 1);
    // update only schedules a repaint, and paintEvent then reads the new points.
    plot_->update();
}

// As in the kit form, closing hides the window and keeps it for the next show.
void NewCalKitWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

} // namespace vesk
