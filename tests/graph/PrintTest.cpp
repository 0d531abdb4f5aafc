// Printing the graph and a captured window into PDF files through QPrinter.
#include "InteractionQtSupport.h"
#include "core/FilesWindowNames.h"
#include "core/saveload/FileErrors.h"
#include "graph/ColourScheme.h"
#include "graph/ColourSchemeLogic.h"
#include "graph/GraphLabel.h"
#include "graph/HardCopy.h"
#include "graph/ui/GraphPrinter.h"
#include "graph/ui/WindowPrint.h"
#include "session/WindowStates.h"
#include "support/PipeWatchdog.h"
#include "support/UnixSocket.h"
#include "support/WindowFit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <zlib.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

namespace vesk::test {
namespace {

QByteArray Inflate(const QByteArray& data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    QByteArray out;
    char buffer[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, int(sizeof buffer - z.avail_out));
    }
    inflateEnd(&z);
    return result == Z_STREAM_END ? out : QByteArray();
}

// The images of a PDF file: each image XObject's size and its pixels.
struct PdfImage {
    int width = 0, height = 0;
    QImage image;
};

std::vector<PdfImage> PdfImages(const std::string& path) {
    QFile f(QString::fromStdString(path));
    std::vector<PdfImage> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QByteArray pdf = f.readAll();
    qsizetype at = 0;
    while ((at = pdf.indexOf("/Subtype /Image", at)) >= 0) {
        const qsizetype dictStart = pdf.lastIndexOf("<<", at);
        const qsizetype streamAt = pdf.indexOf("stream", at);
        if (dictStart < 0 || streamAt < 0) break;
        const QString dict = QString::fromLatin1(pdf.mid(dictStart, streamAt - dictStart));
        auto number = [&](const char* key) {
            const auto m =
                QRegularExpression(QStringLiteral("/%1\\s+(\\d+)").arg(QLatin1String(key)))
                    .match(dict);
            return m.hasMatch() ? m.captured(1).toInt() : 0;
        };
        PdfImage img;
        img.width = number("Width");
        img.height = number("Height");
        qsizetype dataStart = streamAt + 6;
        if (pdf[dataStart] == '\r') ++dataStart;
        if (pdf[dataStart] == '\n') ++dataStart;
        const qsizetype dataEnd = pdf.indexOf("endstream", dataStart);
        QByteArray data = pdf.mid(dataStart, dataEnd - dataStart);
        if (dict.contains(QStringLiteral("/DCTDecode"))) {
            img.image = QImage::fromData(data, "JPEG").convertToFormat(QImage::Format_RGB32);
        } else {
            if (dict.contains(QStringLiteral("/FlateDecode"))) data = Inflate(data);
            if (dict.contains(QStringLiteral("/DeviceRGB")) &&
                data.size() >= qsizetype(img.width) * img.height * 3) {
                img.image = QImage(img.width, img.height, QImage::Format_RGB32);
                const auto* p = reinterpret_cast<const uchar*>(data.constData());
                for (int y = 0; y < img.height; ++y)
                    for (int x = 0; x < img.width; ++x, p += 3)
                        img.image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
            }
        }
        out.push_back(img);
        at = streamAt;
    }
    return out;
}

std::unique_ptr<QPrinter> PdfPrinter(const std::string& path, QPageLayout::Orientation o) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(path));
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(o);
    return printer;
}

class PrintTest : public QtGraphTest {};

// The page contents of a PDF file: every content stream that is not an
// image, inflated and joined.
QByteArray PdfContents(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray pdf = f.readAll();
    QByteArray out;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream", at)) >= 0) {
        if (at >= 3 && pdf.mid(at - 3, 3) == "end") {
            at += 6;
            continue;
        }
        const qsizetype dictStart = pdf.lastIndexOf("<<", at);
        const QByteArray dict = pdf.mid(dictStart, at - dictStart);
        qsizetype dataStart = at + 6;
        if (pdf[dataStart] == '\r') ++dataStart;
        if (pdf[dataStart] == '\n') ++dataStart;
        const qsizetype dataEnd = pdf.indexOf("endstream", dataStart);
        if (dataEnd < 0) break;
        if (!dict.contains("/Subtype /Image") && !dict.contains("/FontFile") &&
            !dict.contains("/Length1")) {
            QByteArray data = pdf.mid(dataStart, dataEnd - dataStart);
            if (dict.contains("/FlateDecode")) data = Inflate(data);
            out += data + "\n";
        }
        at = dataEnd + 9;
    }
    return out;
}

// The stroke colours ("r g b SCN") a page's contents set, as 0x00BBGGRR.
std::set<std::int32_t> StrokeColours(const QByteArray& contents) {
    std::set<std::int32_t> colours;
    const QRegularExpression rg(QStringLiteral("([0-9.]+) ([0-9.]+) ([0-9.]+) SCN"));
    auto it = rg.globalMatch(QString::fromLatin1(contents));
    while (it.hasNext()) {
        const auto m = it.next();
        auto level = [&](int i) { return int(std::lround(m.captured(i).toDouble() * 255)); };
        colours.insert(level(1) | level(2) << 8 | level(3) << 16);
    }
    return colours;
}

int Count(const QByteArray& contents, const char* op) {
    return int(contents.count(op));
}

TEST_F(PrintTest, PrintGraphicsDrawsVectorLinesAndTextInTheStandardColours) {
    for (auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        const std::string pdf = File(orientation == QPageLayout::Portrait ? "p.pdf" : "l.pdf");
        auto printer = PdfPrinter(pdf, orientation);
        // The user's colours on screen; the print is in the defaults.
        S().colourScheme.ColData = ColourScheme::Rgb(0, 200, 0);
        RedrawGraphs(S(), true);
        const QImage userGraph = canvas->Image().copy();

        QtGraphPrintPort port(S(), *canvas);
        port.UsePrinter(printer.get());
        PrintGraphics(S(), port);
        EXPECT_TRUE(host.messages.empty());

        // No picture: paths and text.
        EXPECT_TRUE(PdfImages(pdf).empty());
        const QByteArray page = PdfContents(pdf);
        EXPECT_GT(Count(page, " l\n"), 200); // grid, frames and traces are lines
        EXPECT_GT(Count(page, "BT"), 10);    // scales and titles are text
        const std::set<std::int32_t> colours = StrokeColours(page);
        ASSERT_FALSE(colours.empty());
        const auto& standard = StandardColours();
        for (std::int32_t c : colours)
            EXPECT_NE(std::find(standard.begin(), standard.end(), c), standard.end()) << c;
        // The default data colour, not the user's green made pure green.
        EXPECT_EQ(colours.count(0x00FF00), 0u);
        // A wide graph goes on a landscape page whichever way the printer was set.
        EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);

        // The screen has the user's colours back.
        EXPECT_EQ(DifferentPixels(canvas->Image(), userGraph), 0);
        EXPECT_EQ(S().colourScheme.ColData, ColourScheme::Rgb(0, 200, 0));
    }
}

TEST_F(PrintTest, UserColoursPrintAsTheNearestStandardColoursAndTheLabelPrints) {
    S().colourScheme.PrintDefaultColours = false;
    S().colourScheme.ColData = ColourScheme::Rgb(0, 200, 0);
    RedrawGraphs(S(), true);
    auto print = [&](const std::string& name) {
        auto printer = PdfPrinter(File(name), QPageLayout::Portrait);
        QtGraphPrintPort port(S(), *canvas);
        port.UsePrinter(printer.get());
        PrintGraphics(S(), port);
        return PdfContents(File(name));
    };
    const QByteArray plain = print("user.pdf");
    // The green trace became pure green.
    EXPECT_EQ(StrokeColours(plain).count(0x00FF00), 1u);

    LabelGraphics_Load(S());
    S().windows.LabelGraphics.Text1 = "Bandpass filter, 2 dB ripple";
    S().windows.LabelGraphics.Check.at(3) = 1;
    const QByteArray labelled = print("label.pdf");
    EXPECT_EQ(Count(labelled, "BT"), Count(plain, "BT") + 1);
}

TEST_F(PrintTest, ACoarsePrinterStillGetsTheGraph) {
    // 72 dpi: the page is narrower than twice the graph.
    const std::string pdf = File("coarse.pdf");
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf));
    printer->setResolution(72);
    printer->setPageSize(QPageSize(QPageSize::A4));
    ASSERT_LT(printer->width(), 2 * canvas->Size().width());
    QtGraphPrintPort port(S(), *canvas);
    port.UsePrinter(printer.get());
    EXPECT_EQ(port.PrintGraphPage(), "");
    EXPECT_GT(Count(PdfContents(pdf), " l\n"), 200);
}

TEST_F(PrintTest, WindowCapturePrintsTheWindow) {
    QWidget window;
    window.setObjectName(QLatin1String(kP1dBForm));
    window.resize(400, 200);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("P1dB = 12.5 dBm"), &window));
    window.setAutoFillBackground(true);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, QColor(10, 120, 200));
    window.setPalette(p);

    const QImage capture = CaptureWindow(&window);
    ASSERT_FALSE(capture.isNull());
    EXPECT_EQ(capture.pixel(capture.width() - 2, capture.height() - 2), qRgb(10, 120, 200));

    const std::string pdf = File("window.pdf");
    auto printer = PdfPrinter(pdf, QPageLayout::Portrait);
    EXPECT_EQ(PrintWindowCapture(&window, printer.get()), "");
    const std::vector<PdfImage> images = PdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, capture.width());
    EXPECT_EQ(images[0].height, capture.height());
}

// Print to File with a named pipe as its file: the print is refused as a
// save refuses the pipe, at once, and no window waits for a reader. The graph
// and a captured window alike; a plain file beside it still prints.
TEST_F(PrintTest, PrintToANamedPipeIsRefusedWithoutWaiting) {
    const std::string fifo = File("print.pdf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string refused =
        "Cannot save " + ShownFileName(fifo) + ": it is a named pipe, not a plain file";
    auto printer = PdfPrinter(fifo, QPageLayout::Portrait);

    QtGraphPrintPort port(S(), *canvas);
    port.UsePrinter(printer.get());
    EXPECT_FALSE(WaitedOnPipeAsWriter(fifo, [&] { PrintGraphics(S(), port); }));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, refused);
    EXPECT_EQ(host.messages[0].caption, "Print Graphics");

    QWidget window;
    window.resize(200, 100);
    std::string error;
    EXPECT_FALSE(
        WaitedOnPipeAsWriter(fifo, [&] { error = PrintWindowCapture(&window, printer.get()); }));
    EXPECT_EQ(error, refused);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    printer->setOutputFileName(QString::fromStdString(File("plain.pdf")));
    EXPECT_EQ(PrintWindowCapture(&window, printer.get()), "");
    EXPECT_EQ(PdfImages(File("plain.pdf")).size(), 1u);
}

// What the user met pressing the printer dialog's Print button.
struct PrintPressSeen {
    QString box;               // the text of the box that came over the dialog
    bool dialogStayed = false; // the dialog still open after the box
};

// Answers the next printer dialog as a user does: picks "Print to File
// (PDF)", types `file` as its output file and presses Print; closes the box
// that comes over it with its default button, then types `then` and
// presses Print again.
void PressPrintToFile(const QString& file, const QString& then, PrintPressSeen& seen) {
    QTimer::singleShot(0, [&seen, file, then] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QPointer<QPrintDialog> alive(dialog);
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        ASSERT_NE(printers, nullptr);
        const int toFile = printers->findText(QStringLiteral("Print to File (PDF)"));
        ASSERT_GE(toFile, 0);
        printers->setCurrentIndex(toFile);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(name->isEnabled());
        name->setText(file);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        // Looked for until it is up, so the test cannot wait on the box.
        auto* watch = new QTimer(dialog);
        watch->setInterval(0);
        QObject::connect(watch, &QTimer::timeout, watch, [watch, &seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            watch->stop();
            seen.box = box->text();
            (box->defaultButton() ? box->defaultButton() : box->buttons().last())->click();
        });
        watch->start();
        buttons->button(QDialogButtonBox::Ok)->click();
        seen.dialogStayed = alive && alive->isVisible();
        if (!seen.dialogStayed) return;
        name->setText(then);
        buttons->button(QDialogButtonBox::Ok)->click();
    });
}

// The commands that show the printer dialog: Print Graphics and a window's
// Print.
struct PrintCommand {
    const char* what;
    std::function<void()> print;
};

std::vector<PrintCommand> PrintCommands(Session& s, QtGraphPrintPort& port, QWidget& window) {
    return {
        {"Print Graphics", [&s, &port] { PrintGraphics(s, port); }},
        {"a window's Print", [&window] { EXPECT_EQ(PrintWindowCapture(&window), ""); }},
    };
}

// Print to File with a named pipe nobody reads as the output file typed in
// the printer dialog: its Print button refuses the pipe at once, as a save
// refuses it, before the dialog opens the file to check it; the dialog stays
// for another name, and a plain file named there then prints. Print
// Graphics and a window's Print alike.
TEST_F(PrintTest, ThePrinterDialogRefusesANamedPipeAtOnce) {
    const std::string fifo = File("print.pdf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    QWidget window;
    window.resize(200, 100);
    QtGraphPrintPort port(S(), *canvas);
    for (const PrintCommand& c : PrintCommands(S(), port, window)) {
        SCOPED_TRACE(c.what);
        const std::string plain = File(std::string(c.what) + ".pdf");
        PrintPressSeen seen;
        PressPrintToFile(QString::fromStdString(fifo), QString::fromStdString(plain), seen);
        EXPECT_FALSE(WaitedOnPipeAsWriter(fifo, c.print));
        EXPECT_EQ(seen.box.toStdString(),
                  "Cannot save " + ShownFileName(fifo) + ": it is a named pipe, not a plain file");
        EXPECT_TRUE(seen.dialogStayed);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_TRUE(std::filesystem::is_fifo(fifo));
        EXPECT_GT(std::filesystem::file_size(plain), 0u);
    }
}

// The title in a PDF file's information dictionary, "" where it has none.
// Qt writes it as a literal string of UTF-16 (big-endian, after its byte
// order mark), with "(", ")" and "\\" escaped by a backslash.
QString PdfTitle(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray pdf = f.readAll();
    qsizetype at = pdf.indexOf("/Title (");
    if (at < 0) return {};
    QByteArray bytes;
    for (at += 8; at < pdf.size() && pdf[at] != ')'; ++at) {
        if (pdf[at] == '\\') ++at;
        if (at < pdf.size()) bytes += pdf[at];
    }
    if (bytes.startsWith("\xFE\xFF")) bytes.remove(0, 2);
    QString title;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        title += QChar(char16_t(quint8(bytes[i]) << 8 | quint8(bytes[i + 1])));
    return title;
}

// A print to a PDF file titles the file: Print Graphics with the graph's
// label where it shows one, else "VeskVNA2 graph"; a window's Print with
// the window's caption. Printed by the printer dialog's Print to File, on a
// small screen and on a large one with a larger font.
TEST_F(PrintTest, APrintToAPdfFileHasATitle) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Markers Set Up"));
    window.resize(200, 100);
    QtGraphPrintPort port(S(), *canvas);
    LabelGraphics_Load(S());
    int printed = 0;
    for (const ScreenSetUp& setUp : TwoScreenSetUps()) {
        SCOPED_TRACE(setUp.what);
        const SetUpInForce inForce(setUp);
        for (const char* label : {"", "Bandpass filter (2 dB ripple)"}) {
            SCOPED_TRACE(label);
            S().windows.LabelGraphics.Text1 = label;
            S().windows.LabelGraphics.Check[LabelState::ShowCheck] = *label ? 1 : 0;
            for (const PrintCommand& c : PrintCommands(S(), port, window)) {
                SCOPED_TRACE(c.what);
                const std::string file = File(std::to_string(++printed) + ".pdf");
                PrintPressSeen seen;
                PressPrintToFile(QString::fromStdString(file), QString::fromStdString(file), seen);
                c.print();
                EXPECT_TRUE(seen.box.isEmpty()) << seen.box.toStdString();
                const bool graph = std::string(c.what) == "Print Graphics";
                EXPECT_EQ(PdfTitle(file).toStdString(), !graph   ? "Markers Set Up"
                                                        : *label ? label
                                                                 : "VeskVNA2 graph");
            }
        }
    }
}

// HOME and the working folder for one test, put back after it.
class HomeAndWorkingFolder {
public:
    HomeAndWorkingFolder(const std::string& home, const std::string& work)
        : home_(qgetenv("HOME")), work_(QDir::currentPath()) {
        qputenv("HOME", QFile::encodeName(QString::fromStdString(home)));
        QDir::setCurrent(QString::fromStdString(work));
    }
    ~HomeAndWorkingFolder() {
        qputenv("HOME", home_);
        QDir::setCurrent(work_);
    }
    HomeAndWorkingFolder(const HomeAndWorkingFolder&) = delete;
    HomeAndWorkingFolder& operator=(const HomeAndWorkingFolder&) = delete;

private:
    QByteArray home_;
    QString work_;
};

// Whether anything was made in, or removed from, a folder since the watch
// began (a file made and removed again included).
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK)) {
        ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO);
    }
    ~FolderWatch() { ::close(fd_); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    bool Changed() const {
        alignas(inotify_event) char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
};

void MakeSocket(const std::string& path) {
    const int fd = BoundUnixSocket(path);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    ::close(fd);
}

// A relative name typed as the printer dialog's output file is written
// relative to the home folder, and the Print button looks there, before the
// dialog's own check touches anything: a pipe, a device, a folder or a
// socket at that name, or a folder there that does not exist, is refused at
// once in a box over the dialog, which stays; nothing is made or removed in
// the working folder, and a plain relative name then prints into the home
// folder. Print Graphics and a window's Print alike.
TEST_F(PrintTest, ThePrinterDialogChecksARelativeNameWhereThePrintWritesIt) {
    namespace fs = std::filesystem;
    const std::string home = File("home"), work = File("work");
    fs::create_directories(home + "/f");
    fs::create_directories(work);
    ASSERT_EQ(mkfifo((home + "/f/pipe.pdf").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((home + "/rel.pdf").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", home + "/dev.pdf");
    fs::create_directory(home + "/box");
    MakeSocket(home + "/sock.pdf");
    const auto notPlain = [](const std::string& file, const char* kind) {
        return "Cannot save " + ShownFileName(file) + ": it is " + kind + ", not a plain file";
    };
    const auto noFolder = [](const std::string& file, const std::string& folder) {
        return "Cannot save " + ShownFileName(file) + ": the folder " + ShownFileName(folder) +
               " does not exist";
    };
    const struct {
        std::string typed;
        std::string box;
    } names[] = {
        {"f/pipe.pdf", notPlain(home + "/f/pipe.pdf", "a named pipe")},
        {"rel.pdf", notPlain(home + "/rel.pdf", "a named pipe")},
        {"dev.pdf", notPlain("/dev/null", "a device")},
        {"box", notPlain(home + "/box", "a folder")},
        {"sock.pdf", notPlain(home + "/sock.pdf", "a socket")},
        {"nowhere/print.pdf", noFolder(home + "/nowhere/print.pdf", home + "/nowhere")},
        {"f/gone/deeper/print.pdf",
         noFolder(home + "/f/gone/deeper/print.pdf", home + "/f/gone/deeper")},
        {home + "/gone/print.pdf", noFolder(home + "/gone/print.pdf", home + "/gone")},
    };
    QWidget window;
    window.resize(200, 100);
    QtGraphPrintPort port(S(), *canvas);
    HomeAndWorkingFolder place(home, work);
    const FolderWatch watch(work);
    int printed = 0;
    for (const PrintCommand& p : PrintCommands(S(), port, window))
        for (const auto& n : names) {
            SCOPED_TRACE(std::string(p.what) + ", " + n.typed);
            const std::string then = "out" + std::to_string(++printed) + ".pdf";
            PrintPressSeen seen;
            PressPrintToFile(QString::fromStdString(n.typed), QString::fromStdString(then), seen);
            EXPECT_FALSE(WaitedOnPipeAsWriter(home + "/rel.pdf", [&] {
                EXPECT_FALSE(WaitedOnPipeAsWriter(home + "/f/pipe.pdf", p.print));
            }));
            EXPECT_EQ(seen.box.toStdString(), n.box);
            EXPECT_TRUE(seen.dialogStayed);
            EXPECT_TRUE(host.messages.empty());
            host.messages.clear();
            EXPECT_TRUE(fs::is_regular_file(home + "/" + then));
            EXPECT_GT(fs::file_size(home + "/" + then), 0u);
        }
    EXPECT_FALSE(watch.Changed());
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_FALSE(fs::exists(home + "/nowhere"));
    EXPECT_FALSE(fs::exists(home + "/f/gone"));
    EXPECT_FALSE(fs::exists(home + "/gone"));
}

// A name typed without a suffix prints to that name with ".pdf", as the
// program's save dialogs add their suffix; a name with a suffix of its own
// is written as typed, and a pipe at the name the suffix makes is refused.
// Print Graphics and a window's Print alike.
TEST_F(PrintTest, APrintToFileNamedWithoutASuffixIsAPdf) {
    namespace fs = std::filesystem;
    const std::string home = File("home"), work = File("work");
    fs::create_directories(home + "/f");
    fs::create_directories(work);
    ASSERT_EQ(mkfifo((home + "/piped.pdf").c_str(), 0600), 0);
    QWidget window;
    window.resize(200, 100);
    QtGraphPrintPort port(S(), *canvas);
    HomeAndWorkingFolder place(home, work);
    int printed = 0;
    for (const PrintCommand& p : PrintCommands(S(), port, window)) {
        const std::string k = std::to_string(++printed);
        // What is typed, the file it prints to, and one it must not make.
        const struct {
            std::string typed, written, notWritten;
        } names[] = {
            {"report" + k, home + "/report" + k + ".pdf", home + "/report" + k},
            {"f/plot" + k, home + "/f/plot" + k + ".pdf", home + "/f/plot" + k},
            {home + "/notes" + k + ".txt", home + "/notes" + k + ".txt",
             home + "/notes" + k + ".txt.pdf"},
        };
        for (const auto& n : names) {
            SCOPED_TRACE(std::string(p.what) + ", " + n.typed);
            PrintPressSeen seen;
            PressPrintToFile(QString::fromStdString(n.typed), QString(), seen);
            p.print();
            EXPECT_EQ(seen.box.toStdString(), "");
            EXPECT_FALSE(seen.dialogStayed);
            EXPECT_TRUE(fs::is_regular_file(n.written));
            EXPECT_GT(fs::file_size(n.written), 0u);
            EXPECT_FALSE(fs::exists(n.notWritten));
        }
        SCOPED_TRACE(std::string(p.what) + ", piped");
        const std::string then = home + "/then" + k + ".pdf";
        PrintPressSeen seen;
        PressPrintToFile(QStringLiteral("piped"), QString::fromStdString(then), seen);
        EXPECT_FALSE(WaitedOnPipeAsWriter(home + "/piped.pdf", p.print));
        EXPECT_EQ(seen.box.toStdString(), "Cannot save " + ShownFileName(home + "/piped.pdf") +
                                              ": it is a named pipe, not a plain file");
        EXPECT_TRUE(seen.dialogStayed);
        EXPECT_TRUE(fs::is_regular_file(then));
    }
    EXPECT_TRUE(fs::is_empty(work));
}

// The Print button's check finds, in Qt's printer dialog, the box for its
// output file by its name and the dialog's button box. A Qt whose dialog
// lacks either would show the dialog unchecked, and a pipe named there
// would be waited on.
TEST_F(PrintTest, QtsPrinterDialogHasTheBoxesItsCheckFinds) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer);
    EXPECT_NE(dialog.findChild<QLineEdit*>(QLatin1String(kPrintFileBox)), nullptr)
        << "This Qt's QPrintDialog has no QLineEdit named \"" << kPrintFileBox
        << "\" for its output file, on which the program's check of Print to File rests";
    EXPECT_NE(dialog.findChild<QDialogButtonBox*>(), nullptr)
        << "This Qt's QPrintDialog has no QDialogButtonBox, on which the program's check of "
           "Print to File rests";
}

std::vector<QString> warnings;

// A dialog without the box is shown as it is, unchecked, and the log says so
// once however many times it is shown.
TEST_F(PrintTest, ADialogWithoutItsFileBoxIsShownAndTheLogSaysSoOnce) {
    warnings.clear();
    const QtMessageHandler earlier =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg && text.contains(QLatin1String("printer dialog")))
                warnings.push_back(text);
        });
    for (int shown = 0; shown < 2; ++shown) {
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer);
        dialog.findChild<QLineEdit*>(QLatin1String(kPrintFileBox))->setObjectName("renamed");
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
        EXPECT_EQ(ExecPrintDialog(dialog), QDialog::Rejected);
    }
    qInstallMessageHandler(earlier);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].contains(QLatin1String("\"filename\""))) << warnings[0].toStdString();
}

// Print to File proposes print.pdf in the folder the program's file dialogs
// open in, not in the home folder; a file the printer already names, the
// user's earlier choice, stays.
TEST_F(PrintTest, PrintToFileProposesTheProgramsDocumentsFolder) {
    QWidget window;
    window.resize(200, 100);
    const std::string folder = File("Documents");
    QString proposed;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(name, nullptr);
        proposed = name->text();
        dialog->reject();
    });
    EXPECT_EQ(PrintWindowCapture(&window, nullptr, folder), "");
    EXPECT_EQ(proposed.toStdString(), folder + "/print.pdf");

    QPrinter earlier(QPrinter::HighResolution);
    earlier.setOutputFileName(QString::fromStdString(File("earlier.pdf")));
    QPrintDialog dialog(&earlier);
    ProposePrintFile(dialog, earlier, folder);
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("filename"))->text().toStdString(),
              File("earlier.pdf"));
}

} // namespace
} // namespace vesk::test
