// Printing the graph and a captured window into PDF files through QPrinter.
#include "RestQtSupport.h"
#include "graph/ColourSchemeLogic.h"
#include "graph/GraphLabel.h"
#include "graph/HardCopy.h"
#include "graph/ui/GraphPrinter.h"
#include "graph/ui/WindowPrint.h"

#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWidget>

#include <zlib.h>

#include <optional>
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

TEST_F(PrintTest, PrintGraphicsPutsTheGraphOnAPdfPageInTheStandardColours) {
    for (auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        const std::string pdf = File(orientation == QPageLayout::Portrait ? "p.pdf" : "l.pdf");
        auto printer = PdfPrinter(pdf, orientation);
        // The user's colours on screen; the print is in the defaults.
        S().colourScheme.ColData = ColourScheme::Rgb(0, 200, 0);
        RedrawGraphs(S(), true);
        const QImage userGraph = canvas->Image().copy();
        SwapPrintColours(S(), 1);
        RedrawGraphs(S(), true);
        const QImage defaultGraph = canvas->Image().copy();
        SwapPrintColours(S(), 0);
        RedrawGraphs(S(), true);

        QtGraphPrintPort port(*canvas);
        port.UsePrinter(printer.get());
        PrintGraphics(S(), port);
        EXPECT_TRUE(host.messages.empty());

        const std::vector<PdfImage> images = PdfImages(pdf);
        ASSERT_EQ(images.size(), 1u);
        ASSERT_EQ(images[0].image.size(), defaultGraph.size());
        // Every colour of the default scheme is one of the 16 standard ones,
        // so only anti-aliased text edges change.
        const QImage expected = ReduceToStandardColours(defaultGraph);
        EXPECT_EQ(DifferentPixels(images[0].image, expected), 0);
        EXPECT_LT(DifferentPixels(expected, defaultGraph),
                  defaultGraph.width() * defaultGraph.height() / 100);
        // The screen has the user's colours back.
        EXPECT_EQ(DifferentPixels(canvas->Image(), userGraph), 0);
        EXPECT_EQ(S().colourScheme.ColData, ColourScheme::Rgb(0, 200, 0));
    }
}

TEST_F(PrintTest, UserColoursPrintAsTheNearestStandardColours) {
    const std::string pdf = File("user.pdf");
    auto printer = PdfPrinter(pdf, QPageLayout::Portrait);
    S().colourScheme.PrintDefaultColours = false;
    S().colourScheme.ColData = ColourScheme::Rgb(0, 200, 0);
    RedrawGraphs(S(), true);
    const QImage graph = canvas->Image().copy();
    QtGraphPrintPort port(*canvas);
    port.UsePrinter(printer.get());
    PrintGraphics(S(), port);
    const std::vector<PdfImage> images = PdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(DifferentPixels(images[0].image, ReduceToStandardColours(graph)), 0);
    // The green trace became pure green.
    int green = 0;
    for (int y = 0; y < graph.height(); ++y)
        for (int x = 0; x < graph.width(); ++x)
            green += images[0].image.pixel(x, y) == qRgb(0, 255, 0);
    EXPECT_GT(green, 100);
}

TEST_F(PrintTest, ACoarsePrinterStillGetsTheGraph) {
    // 72 dpi: the page is narrower than twice the graph.
    const std::string pdf = File("coarse.pdf");
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf));
    printer->setResolution(72);
    printer->setPageSize(QPageSize(QPageSize::A4));
    ASSERT_LT(printer->width(), 2 * canvas->Image().width());
    EXPECT_EQ(PrintGraphImage(*printer, canvas->Image()), "");
    EXPECT_EQ(PdfImages(pdf).size(), 1u);
}

TEST_F(PrintTest, WindowCapturePrintsTheWindow) {
    QWidget window;
    window.setObjectName(QStringLiteral("P1dBForm"));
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

} // namespace
} // namespace vesk::test
