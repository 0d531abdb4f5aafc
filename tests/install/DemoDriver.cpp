// A Qt input plugin the install test loads into the installed program
// (QT_PLUGIN_PATH, QT_QPA_GENERIC_PLUGINS), so that the program runs exactly
// as installed: it answers the start-up as a user going into demo mode does
// (Ignore, OK, demonstration 2), runs the sweep for two seconds, and ends
// the program with 0 when the demonstration played, or with 1 and the
// reason on stderr at anything else.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGenericPlugin>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPollMs = 50;
constexpr int kSweepMs = 2000;     // how long START runs at least before STOP
constexpr int kDeadlineMs = 90000; // the whole run, start-up included

[[noreturn]] void Fail(const QString& why) {
    std::fprintf(stderr, "demo driver: %s\n", qPrintable(why));
    std::fflush(stderr);
    std::_Exit(1);
}

QWidget* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "Form1") return w;
    return nullptr;
}

template <class W = QWidget> W* Child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(name);
    if (!w) Fail(QString("no %1 in %2").arg(name, parent->objectName()));
    return w;
}

QString Panel(QWidget* form, int i) {
    return Child<QLabel>(form, QString("Panel%1").arg(i).toLatin1())->text();
}

class DemoDriver final : public QObject {
public:
    DemoDriver() {
        clock_.start();
        poll_.setInterval(kPollMs);
        connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
        poll_.start();
    }

private:
    enum class Stage { StartUp, Sweeping, Done };

    void Poll() {
        if (clock_.elapsed() > kDeadlineMs) Fail("no demonstration within the time allowed");
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Answer(box);
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (dialog->objectName() != "DemoSelect")
                Fail("unexpected window " + dialog->objectName());
            Child<QAbstractButton>(dialog, "Option2")->click();
            Child<QAbstractButton>(dialog, "Command1")->click();
            return;
        }
        QWidget* form = MainWindow();
        if (stage_ == Stage::StartUp && answered_ == 2 && form && form->isVisible() &&
            Panel(form, 3) == "12 Term Cal") {
            // The start-up has read the demonstration's identity and its
            // calibration from the Demo folder; START from the main loop.
            stage_ = Stage::Sweeping;
            QTimer::singleShot(0, this, [this, form] { Sweep(form); });
        } else if (stage_ == Stage::Sweeping && sweepClock_.isValid() &&
                   sweepClock_.elapsed() > kSweepMs) {
            if (Panel(form, 5) != "SWEEP ON") Fail("status while sweeping: " + Panel(form, 5));
            // On a loaded machine the first sweep may take longer than
            // kSweepMs to reach the graph: STOP once it has drawn (the
            // deadline above fails a sweep that never does).
            if (Child(form, "PicGraph")->grab().toImage() == before_) return;
            drewWhileSweeping_ = true;
            Child<QAbstractButton>(form, "StopMeasurement")->click();
            sweepClock_.invalidate();
        }
    }

    // "No instrument found ..." Ignore, "Going into demo mode." OK; any other
    // box (a Demo folder not found, a file that cannot be read) fails.
    void Answer(QMessageBox* box) {
        const QString text = box->text();
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        if (answered_ == 0 && text.startsWith("No instrument found.")) button = QMessageBox::Ignore;
        if (answered_ == 1 && text == "Going into demo mode.") button = QMessageBox::Ok;
        if (button == QMessageBox::NoButton || !box->button(button))
            Fail("unexpected message: " + text);
        ++answered_;
        box->button(button)->click();
    }

    // Runs in the main loop: START returns once STOP has ended the sweep.
    void Sweep(QWidget* form) {
        QWidget* graph = Child(form, "PicGraph");
        before_ = graph->grab().toImage();
        sweepClock_.start();
        Child<QAbstractButton>(form, "StartMeasurement")->click();
        if (Panel(form, 5) != "Sweep Off") Fail("status after STOP: " + Panel(form, 5));
        // The graph may already show the demonstration's stored traces
        // before START, and a sweep that replays the same recording ends on
        // the same pixels: the graph changing while the sweep ran is what
        // shows it drew.
        if (!drewWhileSweeping_ && graph->grab().toImage() == before_)
            Fail("the sweep drew nothing on the graph");
        stage_ = Stage::Done;
        std::fprintf(stderr, "demo driver: the demonstration played\n");
        QCoreApplication::exit(0);
    }

    QTimer poll_;
    QElapsedTimer clock_, sweepClock_;
    QImage before_; // the graph before START
    bool drewWhileSweeping_ = false;
    Stage stage_ = Stage::StartUp;
    int answered_ = 0;
};

class DemoDriverPlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "DemoDriver.json")
public:
    QObject* create(const QString& key, const QString&) override {
        return key == "vesk-demo-driver" ? new DemoDriver : nullptr;
    }
};

} // namespace

#include "DemoDriver.moc"
