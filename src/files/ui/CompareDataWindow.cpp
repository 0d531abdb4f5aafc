#include "files/ui/CompareDataWindow.h"

#include "core/ui/ControlBinding.h"
#include "files/CompareData.h"
#include "files/Uncertainty.h"

#include "core/FilesWindowNames.h"
#include "core/WindowTable.h"
#include "core/records/FilesState.h"
#include "core/ui/WindowPattern.h"
#include "graph/ColourScheme.h"
#include "graph/ui/QtGraphCanvas.h"
#include "session/Session.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {
QPushButton* Button(const char* caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The page of results in a fixed-pitch font: as wide as its widest row of
// the table (its "Pass/Fail" column the last) and 400 px high, where the
// window has room for that. Where the window is narrower (1024x768), the
// font gives up to a fifth of its size so that the row still fits; where
// even that does not, the page scrolls sideways in its box rather than the
// whole window. The rules of dashes under the headings are left out of the
// width: they run on past the table.
class ResultsPage final : public QPlainTextEdit {
public:
    explicit ResultsPage(QWidget* parent) : QPlainTextEdit(parent) {
        setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        full_ = font();
    }
    void SetPage(const QString& page) {
        widest_ = 0;
        for (const QStringView line : QStringView(page).split(QLatin1Char('\n')))
            if (!line.isEmpty() && line.count(QLatin1Char('-')) != line.size())
                widest_ = std::max(widest_, int(line.size()));
        setPlainText(page);
        updateGeometry();
        // Results wider than the page shown widen the window, as far as
        // the screen has room, as Compare brings them.
        const int more = sizeHint().width() - width();
        if (isVisible() && more > 0) {
            QWidget* w = window();
            const int room = AvailableArea(w).width() - FrameExtra(w).width();
            if (w->width() < room) {
                w->resize(std::min(w->width() + more, room), w->height());
                FitWindow(w);
            }
        }
        FitFont();
    }
    QSize sizeHint() const override {
        return {std::max(kLeastWidth, RoomFor(QFontMetricsF(full_)) + Chrome()), 400};
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QPlainTextEdit::resizeEvent(e);
        FitFont();
    }

private:
    static constexpr int kLeastWidth = 700; // px
    // The page's text width at a font: its widest row and the document's
    // margins.
    int RoomFor(const QFontMetricsF& m) const {
        return int(std::ceil(widest_ * m.horizontalAdvance(QLatin1Char('0')) +
                             2 * document()->documentMargin()));
    }
    // The box around the text: its frame and the vertical scroll bar.
    int Chrome() const {
        return 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    }
    // The largest size, down to four fifths of the full one in steps of a
    // tenth of a point, at which the widest row fits the box.
    void FitFont() {
        const int room = width() - Chrome();
        QFont f = full_;
        const qreal least = full_.pointSizeF() * 0.8;
        if (f.pointSizeF() > 0)
            while (f.pointSizeF() - 0.1 >= least && RoomFor(QFontMetricsF(f)) > room)
                f.setPointSizeF(f.pointSizeF() - 0.1);
        if (f != font()) setFont(f);
    }

    QFont full_;
    int widest_ = 0; // characters
};

void Highlight(QPushButton* button, bool on, std::int32_t colour) {
    // The scheme paints the buttons; a complete load paints its loader over that.
    QPalette p = button->palette();
    if (on) p.setColor(QPalette::Button, ColourToQColor(colour));
    button->setPalette(p);
}
} // namespace

CompareDataWindow::CompareDataWindow(Session& session, QWidget* parent)
    : QDialog(parent), ProcedureRunner(session.host), session_(session) {
    setObjectName(QLatin1String(kCompareDataForm));
    setWindowTitle(QString::fromUtf8(WindowCaption(kCompareDataForm)));
    setModal(false);

    auto* frame1 = new QGroupBox(QStringLiteral("Set Measurement Uncertainty"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    command1_ = Button("Select file holding data", "Command1", frame1);
    command1_->setToolTip(QStringLiteral("Click to load file holding measurement undetainty "
                                         "definition for this instrument"));
    command2_ = Button("Select file holding data", "Command2", frame1);
    command2_->setToolTip(QStringLiteral("Click to load file holding measurement undetainty "
                                         "definition for thie reference measurement"));
    check1_ = new QCheckBox(QStringLiteral("Ignore reference uncertainty"), frame1);
    check1_->setObjectName(QStringLiteral("Check1"));
    instFile_ = new QLabel(frame1);
    instFile_->setObjectName(QStringLiteral("InstFileLabel"));
    refFile_ = new QLabel(frame1);
    refFile_->setObjectName(QStringLiteral("RefFileLabel"));
    auto* f1 = new QHBoxLayout(frame1);
    auto* inst = new QVBoxLayout;
    inst->addWidget(new QLabel(QStringLiteral("This instrument"), frame1));
    inst->addWidget(command1_);
    inst->addWidget(instFile_);
    auto* ref = new QVBoxLayout;
    ref->addWidget(new QLabel(QStringLiteral("Reference measurement"), frame1));
    ref->addWidget(command2_);
    ref->addWidget(refFile_);
    f1->addLayout(inst);
    f1->addLayout(ref);
    f1->addWidget(check1_);

    auto* frame2 =
        new QGroupBox(QStringLiteral("Enter heading to add to displayed comparison results"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    text2_ = new QPlainTextEdit(frame2);
    text2_->setObjectName(QStringLiteral("Text2"));
    text2_->setMaximumHeight(60);
    (new QVBoxLayout(frame2))->addWidget(text2_);

    auto* compare = Button("Compare", "Command3", this);
    compare->setToolTip(
        QStringLiteral("Click to perform measurement comparison and display results"));
    auto* save = Button("Save results", "Command6", this);
    auto* close = Button("Close", "Command4", this);
    close->setToolTip(QStringLiteral("Click to close the form and exit"));
    command5_ = Button("Page down", "Command5", this);
    command7_ = Button("Page up", "Command7", this);
    text1_ = new ResultsPage(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setReadOnly(true);
    text1_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text1_->setMinimumHeight(400);

    connect(command1_, &QPushButton::clicked, this,
            [this] { Run([this] { LoadUncertainty(session_); }); });
    connect(command2_, &QPushButton::clicked, this,
            [this] { Run([this] { LoadRefUncertainty(session_); }); });
    OnTicked(check1_, this, [this](bool ticked) {
        Run([this, ticked] { CompareCheck1_Click(session_, ticked); });
    });
    connect(text2_, &QPlainTextEdit::textChanged, this,
            [this] { session_.files.CompareData.Text2 = text2_->toPlainText().toStdString(); });
    connect(compare, &QPushButton::clicked, this,
            [this] { Run([this] { CompareWithReference(session_); }); });
    connect(command5_, &QPushButton::clicked, this,
            [this] { Run([this] { ShowNextPage(session_); }); });
    connect(command7_, &QPushButton::clicked, this,
            [this] { Run([this] { ShowPrevPage(session_); }); });
    connect(save, &QPushButton::clicked, this,
            [this] { Run([this] { SaveCompareResults(session_); }); });
    connect(close, &QPushButton::clicked, this,
            [this] { Run([this] { CompareClose_Click(session_); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(compare);
    buttons->addWidget(command5_);
    buttons->addWidget(command7_);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame1);
    layout->addWidget(frame2);
    layout->addLayout(buttons);
    layout->addWidget(text1_);
    Refresh();
}

void CompareDataWindow::Open() {
    if (!session_.files.CompareData.Loaded) CompareDataLoad(session_);
    Refresh();
    show();
    raise();
}

void CompareDataWindow::Refresh() {
    const CompareDataState& w = session_.files.CompareData;
    const UncertaintyTables& t = session_.files.Uncertainty;
    command1_->setText(QString::fromStdString(t.Command1Caption));
    command2_->setEnabled(w.Command2Enabled);
    command5_->setEnabled(w.Command5Enabled);
    command7_->setEnabled(w.Command7Enabled);
    Highlight(command1_, t.Command1Highlighted, session_.colourScheme.ColHighlight);
    Highlight(command2_, t.Command2Highlighted, session_.colourScheme.ColHighlight);
    // Which file each table holds, under its loader.
    const auto fileText = [](const std::string& name) {
        return name.empty() ? QStringLiteral("No file loaded")
                            : QStringLiteral("Loaded: ") + QString::fromStdString(name);
    };
    instFile_->setText(fileText(t.InstFileName));
    refFile_->setText(fileText(t.RefFileName));
    ShowTicked(check1_, w.Check1);
    const QString text2 = QString::fromStdString(w.Text2);
    if (text2_->toPlainText() != text2) {
        const QSignalBlocker block(text2_);
        text2_->setPlainText(text2);
    }
    // The page with each value under its heading.
    static_cast<ResultsPage*>(text1_)->SetPage(QString::fromStdString(CompareTableText(w.Text1)));
}

void CompareDataWindow::closeEvent(QCloseEvent* event) {
    // The close box unloads the window: its next showing runs the load again.
    CompareDataUnload(session_);
    event->accept();
}

} // namespace vesk
