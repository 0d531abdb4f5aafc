/*
 * Builds the Qt windows of the amplifier P1dB and AM-to-PM tests on a shared AmpTestWindow base.
 * The base makes the plot view, text boxes and buttons. Each text box writes every edit straight
 * into the session's text array and is kept in text_ so that Refresh can write back into it. Each
 * subclass lays out its controls and connects its clicks to test procedures, run through Run or
 * through Busy, which adds a wait cursor. Open loads the session state once, guarded by its Loaded
 * flag, and then Refresh copies that state into the widgets and rebuilds the plot through
 * ShowAmpPlot. The Close button and reject hide the window; closeEvent unloads the state.
 */
#include "files/ui/AmpTestWindows.h"

#include "amplifier/AmpmTest.h"
#include "amplifier/P1dBTest.h"

#include "core/FilesWindowNames.h"
#include "core/NumberText.h"
#include "core/WindowTable.h"
#include "core/records/AmpTestState.h"
#include "core/records/AppState.h"
#include "core/records/FilesState.h"
#include "core/ui/ControlBinding.h"
#include "core/ui/LinedUp.h"
#include "graph/ui/QtGraphCanvas.h"
#include "graph/ui/SchemePainter.h"
#include "graph/ui/WindowPrint.h"
#include "session/Session.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace vesk {

namespace {

// A value of the horizontal axis as the axis labels it.
QString AxisLabel(const QValueAxis* axis, double value) {
    // The label format is printf-style; with no format set, the fallback is two decimals, which
    // gives labels such as "-10.00".
    const QString format = axis->labelFormat();
    return format.isEmpty() ? QString::number(value, 'f', 2)
                            : QString::asprintf(format.toLatin1().constData(), value);
}

// As many labelled ticks on the horizontal axis as the plot's width holds
// whole, five at most, two at least: the plot is made narrower where the
// screen has little room, and in a larger font five labels of "-10.00" no
// longer fit; cut, they read "-1…".
void FitAxisTicks(QChartView* view) {
    QChart* chart = view->chart();
    if (!chart) return;
    // The widest label of the vertical axis, measured at its min and max, narrows the room left
    // for the horizontal plot.
    int yLabels = 0;
    for (QAbstractAxis* a : chart->axes(Qt::Vertical))
        if (auto* y = qobject_cast<QValueAxis*>(a))
            yLabels = std::max(
                {yLabels, QFontMetrics(y->labelsFont()).horizontalAdvance(AxisLabel(y, y->min())),
                 QFontMetrics(y->labelsFont()).horizontalAdvance(AxisLabel(y, y->max()))});
    for (QAbstractAxis* a : chart->axes(Qt::Horizontal)) {
        auto* x = qobject_cast<QValueAxis*>(a);
        if (!x) continue;
        const QFontMetrics m(x->labelsFont());
        // Each label is given the width of one extra '0' as the gap to its neighbour.
        const int label = std::max(m.horizontalAdvance(AxisLabel(x, x->min())),
                                   m.horizontalAdvance(AxisLabel(x, x->max()))) +
                          m.horizontalAdvance(QLatin1Char('0'));
        // The plot's width: the view's, less the margins and the vertical
        // axis's labels and title beside it.
        const int plot = view->width() - yLabels - 4 * m.height();
        // The +1 is there because n intervals need n + 1 ticks. std::max keeps the division away
        // from zero when the label width is 0.
        x->setTickCount(std::clamp(plot / std::max(label, 1) + 1, 2, 5));
    }
}

} // namespace

// Each call builds a new chart rather than updating the old one, so the axes, series and title
// always match the plot passed in.
void ShowAmpPlot(QChartView* view, const AmpPlot& plot) {
    auto* chart = new QChart;
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    x->setTitleText(QString::fromStdString(plot.XCaption));
    y->setTitleText(QString::fromStdString(plot.YCaption));
    x->setRange(plot.XMin, plot.XMax);
    y->setRange(plot.YMin, plot.YMax);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (const AmpPlotLine& line : plot.Lines) {
        auto* series = new QLineSeries;
        series->setName(QString::fromStdString(line.Name));
        series->setColor(ColourToQColor(line.Colour));
        // Each point is a pair: p[0] on the horizontal axis and p[1] on the vertical axis.
        for (const auto& p : line.Points)
            series->append(p[0], p[1]);
        chart->addSeries(series);
        // Axes are attached only after addSeries, because a series must already be in the chart
        // before attachAxis works.
        series->attachAxis(x);
        series->attachAxis(y);
    }
    chart->legend()->setVisible(plot.ShowNames);
    // Before a test the axes would only show a range of nothing.
    if (plot.Lines.empty()) {
        chart->setTitle(QStringLiteral("No test yet: the plot appears when a test has run"));
        x->setVisible(false);
        y->setVisible(false);
    }
    QChart* old = view->chart();
    view->setChart(chart);
    // setChart releases the previous chart without deleting it, so it is deleted here, after the
    // view has switched to the new one.
    delete old;
    // Runs after setChart because FitAxisTicks reads the view's current chart.
    FitAxisTicks(view);
}

namespace {

// The test's plot: 420 x 320 pixels where the screen has room, as small as
// half that where the window's fields and buttons need the room, so that
// they stay in view without scrolling.
class AmpPlotView final : public QChartView {
public:
    using QChartView::QChartView;
    // The hint is never below 420 x 320; the constructor sets half of that as the minimum size.
    QSize sizeHint() const override { return QChartView::sizeHint().expandedTo(kRoomy); }
    static constexpr QSize kRoomy{420, 320};

protected:
    void resizeEvent(QResizeEvent* e) override {
        QChartView::resizeEvent(e);
        // The tick count depends on the view's width, so it is fitted again on every resize.
        FitAxisTicks(this);
    }
};

} // namespace

AmpTestWindow::AmpTestWindow(Session& session, std::string name, QWidget* parent)
    : QDialog(parent), ProcedureRunner(session.host), session_(session), name_(std::move(name)) {
    setObjectName(QString::fromStdString(name_));
    plot_ = new AmpPlotView(this);
    plot_->setObjectName(QStringLiteral("NTGraph1"));
    plot_->setProperty(kPictureBoxProperty, true);
    plot_->setRenderHint(QPainter::Antialiasing);
    plot_->setMinimumSize(AmpPlotView::kRoomy / 2);
}

// Box n writes each edit into texts[n], so the session state follows the typing. The lambda holds
// texts by reference, so that array must outlive the window.
QLineEdit* AmpTestWindow::TextBox(int n, AmpTestTexts& texts, const char* tip) {
    auto* box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("Text%1").arg(n));
    if (tip) box->setToolTip(QString::fromLatin1(tip));
    OnTextChanged(box, this,
                  [&texts, n](const QString& text) { texts[std::size_t(n)] = text.toStdString(); });
    text_[std::size_t(n)] = box;
    return box;
}

QPushButton* AmpTestWindow::Button(const char* caption, const char* name, const char* tip) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog, an auto-default button would be pressed by Enter typed in a text box; this
    // turns that off.
    b->setAutoDefault(false);
    if (tip) b->setToolTip(QString::fromLatin1(tip));
    return b;
}

// The wait cursor covers only f. Both the cursor change and f run inside the Run call.
template <class F> void AmpTestWindow::Busy(F&& f) {
    Run([&f] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        f();
        QApplication::restoreOverrideCursor();
    });
}

// The capture takes whatever is on screen, so the window is brought to the front and repainted
// first. An empty error string means the print went through.
void AmpTestWindow::Print() {
    // The window is drawn as it stands, then captured and fitted to the page.
    raise();
    activateWindow();
    repaint();
    const std::string error = PrintWindowCapture(this, printer_, session_.paths.UserDataDir);
    if (!error.empty()) session_.host.MsgBox(error);
}

// Escape reaches reject; routing it to CloseClick hides the window the same way the Close button
// does.
void AmpTestWindow::reject() {
    CloseClick();
}

// The test's session state is unloaded only when the window really closes, not when it is hidden.
void AmpTestWindow::closeEvent(QCloseEvent* event) {
    Unload();
    event->accept();
}

namespace {

// Gives the label the object name passed in, so callers can name each caption.
QLabel* Label(const char* caption, const char* name, QWidget* parent) {
    // A caption that starts with a blank is drawn without it, in line
    // with the captions under it.
    auto* label = caption[0] == ' ' ? new LinedUpLabel(QString::fromLatin1(caption), parent)
                                    : new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Shows the session text in the box through ShowBoxText.
void ShowText(QLineEdit* box, const std::string& text) {
    const QString t = QString::fromStdString(text);
    ShowBoxText(box, t);
}

} // namespace

// ---- P1dBForm ---------------------------------------------------------------------

P1dBWindow::P1dBWindow(Session& session, QWidget* parent)
    : AmpTestWindow(session, kP1dBForm, parent) {
    // Text box n, label "Label<n>" and check box n use the same numbers as the slots of the
    // session's text array.
    setWindowTitle(QString::fromUtf8(WindowCaption(kP1dBForm)));
    P1dBState& t = session_.files.P1dB;

    auto* frame2 = new QGroupBox(QStringLiteral("Enter Values (port1 sweeps -20 to +3 dBm)"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto* values = new QGridLayout(frame2);
    int row = 0;
    // Each row holds a caption, text box n (moved into the frame) and an optional extra widget in
    // the third column.
    auto addRow = [&](int n, const char* caption, QWidget* extra = nullptr) {
        QLineEdit* box = TextBox(n, t.Text.values);
        box->setParent(frame2);
        values->addWidget(Label(caption, QString("Label%1").arg(n).toLatin1().constData(), frame2),
                          row, 0);
        values->addWidget(box, row, 1);
        if (extra) values->addWidget(extra, row, 2);
        ++row;
    };
    addRow(7, "Measurement Title");
    addRow(1, "Test Freq (MHz)");
    // The sweep-plan box has a row of its own across all three columns; check box slot 0 is never
    // used.
    check_[1] = new QCheckBox(QStringLiteral("Use existing cal sweep plan"), frame2);
    check_[1]->setToolTip(
        QStringLiteral("Tick to use current sweep plan instead of single frequency point"));
    values->addWidget(check_[1], row++, 0, 1, 3);
    // The two read-from-file boxes are made first so that addRow can place them beside the
    // attenuation boxes.
    for (int box : {2, 3}) {
        check_[std::size_t(box)] = new QCheckBox(QStringLiteral("Read from file"), frame2);
        check_[std::size_t(box)]->setToolTip(
            QStringLiteral("Tick to read from file (Freq, mag and phase format)"));
    }
    addRow(2, "Input Attenuation (dB)", check_[2]);
    addRow(3, "Output Attenuation (dB)", check_[3]);
    addRow(5, "Input Cable Loss (dB)");
    // Each check box from index 1 is named "Check<i>".
    for (std::size_t i = 1; i < check_.size(); ++i)
        check_[i]->setObjectName(QStringLiteral("Check%1").arg(int(i)));

    auto* frame1 = new QGroupBox(QStringLiteral("Measure"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    // Button names differ between the two windows: here Close is Command2 and Save is Command4,
    // while AM-to-PM swaps them.
    command5_ = Button("Calibrate", "Command5", "Click to calibrate set up");
    auto* start = Button("Start", "Command1", "Click to start a measurement");
    auto* save = Button("Save", "Command4", "Click to save data to disk");
    auto* print = Button("Print", "Command3", "Click to print graphics");
    auto* close = Button("Close", "Command2", "Click to close form and exit");
    progress_ = new QProgressBar(frame1);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setRange(0, 100);
    auto* measure = new QGridLayout(frame1);
    measure->addWidget(command5_, 0, 0);
    measure->addWidget(start, 0, 1);
    measure->addWidget(save, 1, 0);
    measure->addWidget(print, 1, 1);
    measure->addWidget(close, 2, 0, 1, 2);
    measure->addWidget(progress_, 3, 0, 1, 2);
    // The leading blank makes this a LinedUpLabel, drawn in line with the caption under it.
    measure->addWidget(Label(" P1dB (dBm)", "Label4", frame1), 4, 0);
    measure->addWidget(TextBox(4, t.Text.values), 4, 1);
    measure->addWidget(Label("Gain (dB)", "Label6", frame1), 5, 0);
    measure->addWidget(TextBox(6, t.Text.values), 5, 1);
    // Refresh decides whether this note is shown.
    resultNote_ = new QLabel(QString::fromLatin1(kNoResultNote), frame1);
    resultNote_->setObjectName(QStringLiteral("ResultNote"));
    resultNote_->setWordWrap(true);
    measure->addWidget(resultNote_, 6, 0, 1, 2);

    // Both read-from-file boxes share one procedure, which is told the box number and the new tick
    // state.
    OnTicked(check_[1], this,
             [this](bool ticked) { Run([this, ticked] { P1dBCheck1_Click(session_, ticked); }); });
    for (int box : {2, 3})
        OnTicked(check_[std::size_t(box)], this, [this, box](bool ticked) {
            Run([this, box, ticked] { P1dBReadFromFile_Click(session_, box, ticked); });
        });
    // Calibrate and Start get the wait cursor through Busy; Save only runs through Run.
    connect(command5_, &QPushButton::clicked, this,
            [this] { Busy([this] { P1dBCalibrate_Click(session_); }); });
    connect(start, &QPushButton::clicked, this,
            [this] { Busy([this] { P1dBStart_Click(session_); }); });
    connect(save, &QPushButton::clicked, this,
            [this] { Run([this] { P1dBSave_Click(session_); }); });
    connect(print, &QPushButton::clicked, this, [this] { Print(); });
    connect(close, &QPushButton::clicked, this, [this] { CloseClick(); });

    auto* right = new QVBoxLayout;
    right->addWidget(frame2);
    right->addWidget(frame1);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    // The plot takes all extra width; the stretch keeps the two groups at the top of the
    // right-hand column.
    layout->addWidget(plot_, 1);
    layout->addLayout(right);
}

void P1dBWindow::Open() {
    // The form is loaded only while the Loaded flag is unset, so a reopened window keeps its
    // earlier values.
    if (!session_.files.P1dB.Loaded) P1dBForm_Load(session_);
    Refresh();
}

void P1dBWindow::Refresh() {
    const P1dBState& t = session_.files.P1dB;
    // The text and the enabled state of boxes 1 to 7 come from the session; at() throws if a slot
    // is missing.
    for (int n : {1, 2, 3, 4, 5, 6, 7}) {
        ShowText(text_[std::size_t(n)], t.Text.at(std::size_t(n)));
        text_[std::size_t(n)]->setEnabled(t.TextEnabled.at(std::size_t(n)));
    }
    for (std::size_t i = 1; i < check_.size(); ++i) {
        ShowTicked(check_[i], t.Check.at(i));
    }
    command5_->setText(QString::fromStdString(t.Command5Caption));
    progress_->setValue(t.ProgressBar1);
    // -99.00 is what a load presets and a point without a result keeps.
    const std::string none = Format(-99, "#0.00");
    resultNote_->setVisible(t.Text.at(4) == none || t.Text.at(6) == none);
    ShowAmpPlot(plot_, t.Plot);
}

// The window is only hidden, so the next Open reuses it together with its session state.
void P1dBWindow::CloseClick() {
    P1dBClose_Click(session_);
    hide();
}

void P1dBWindow::Unload() {
    // Reached from closeEvent, when the window really closes.
    P1dBForm_Unload(session_);
}

// ---- AMtoPM -----------------------------------------------------------------------

AmToPmWindow::AmToPmWindow(Session& session, QWidget* parent)
    : AmpTestWindow(session, kAMtoPM, parent) {
    // This window makes no box 5, no check boxes, no progress bar and no result note, so its
    // Refresh touches fewer widgets.
    setWindowTitle(QString::fromUtf8(WindowCaption(kAMtoPM)));
    AmToPmState& t = session_.files.Ampm;

    auto* values = new QGroupBox(QStringLiteral("Enter Values (Port1 Sweeps -20 to 0 dBm)"), this);
    auto* form = new QFormLayout(values);
    struct Box {
        int n;
        const char* label;
        const char* tip;
    };
    for (const Box& b :
         {Box{7, "Measurement Title", "Title of measurement"},
          Box{1, "Test Freq (MHz)", "Frequency measurement will be carried out"},
          Box{2, "Input Attenuation (dB)", "Attenuation at the input of the DUT"},
          Box{3, "Output Attenuation (dB)", "Attenuation at the output of the DUT"},
          Box{6, "Pin (dBm) for Readout", "Enter power at DUT for AM-PM measurement"}}) {
        QLineEdit* box = TextBox(b.n, t.Text.values, b.tip);
        box->setParent(values);
        // These captions are plain QLabels without object names, unlike the P1dB window's labels.
        form->addRow(new QLabel(QString::fromLatin1(b.label), values), box);
    }

    auto* measure = new QGroupBox(QStringLiteral("Measure"), this);
    command5_ = Button("Calibrate", "Command5", "Click to calibrate");
    auto* start = Button("Start", "Command1", "Click to take measurement");
    auto* save = Button("Save", "Command2", "Click to save data to disk");
    auto* print = Button("Print", "Command3", "Click to print graphics");
    auto* close = Button("Close", "Command4", "Click to exit");
    auto* grid = new QGridLayout(measure);
    grid->addWidget(command5_, 0, 0);
    grid->addWidget(start, 0, 1);
    grid->addWidget(save, 1, 0);
    grid->addWidget(print, 1, 1);
    grid->addWidget(close, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("AM-PM deg/dB"), measure), 3, 0);
    // The readout is an ordinary bound box, so typing into it also changes slot 4 of the session
    // text.
    QLineEdit* readout = TextBox(4, t.Text.values, "Measured AM-PM coefficient");
    readout->setParent(measure);
    grid->addWidget(readout, 3, 1);

    // As in the P1dB window, Calibrate and Start run under the wait cursor.
    connect(command5_, &QPushButton::clicked, this,
            [this] { Busy([this] { AmpmCalibrate_Click(session_); }); });
    connect(start, &QPushButton::clicked, this,
            [this] { Busy([this] { AmpmStart_Click(session_); }); });
    connect(save, &QPushButton::clicked, this,
            [this] { Run([this] { AmpmSave_Click(session_); }); });
    connect(print, &QPushButton::clicked, this, [this] { Print(); });
    connect(close, &QPushButton::clicked, this, [this] { CloseClick(); });

    auto* right = new QVBoxLayout;
    right->addWidget(values);
    right->addWidget(measure);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    // The plot takes the extra width; the stretch keeps the value and measure groups at the top.
    layout->addWidget(plot_, 1);
    layout->addLayout(right);
}

void AmToPmWindow::Open() {
    // As in the P1dB window, the form is loaded only while the Loaded flag is unset.
    if (!session_.files.Ampm.Loaded) AMtoPM_Load(session_);
    Refresh();
}

void AmToPmWindow::Refresh() {
    const AmToPmState& t = session_.files.Ampm;
    // Slot 5 is skipped because this window never creates text box 5.
    for (int n : {1, 2, 3, 4, 6, 7})
        ShowText(text_[std::size_t(n)], t.Text.at(std::size_t(n)));
    command5_->setText(QString::fromStdString(t.Command5Caption));
    ShowAmpPlot(plot_, t.Plot);
}

void AmToPmWindow::CloseClick() {
    // Runs the test's close procedure, then hides the window.
    AmpmClose_Click(session_);
    hide();
}

void AmToPmWindow::Unload() {
    // Called from the base class's closeEvent.
    AMtoPM_Unload(session_);
}

} // namespace vesk
