// The graph written as BMP, PNG, GIF, TIFF and JPEG and read back.
#include "InteractionQtSupport.h"
#include "core/saveload/FileErrors.h"
#include "core/ui/FileDialogs.h"
#include "graph/GraphLabel.h"
#include "graph/HardCopy.h"
#include "graph/ui/GraphPrinter.h"
#include "graph/ui/ImageWriter.h"
#include "session/WindowStates.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <gif_lib.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <sys/resource.h>

namespace vesk::test {
namespace {

// A GIF read by giflib, as an RGB image.
QImage ReadGif(const std::string& path) {
    // Opens the file with giflib, reads it whole, and converts the first frame to RGB. It uses the
    // frame's own colour map, or the file's global map when the frame has none. Returns a null
    // QImage when the file cannot be opened or read, or holds no frame.
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return {};
    QImage out;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
        const SavedImage& frame = gif->SavedImages[0];
        const ColorMapObject* map =
            frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        const int w = frame.ImageDesc.Width, h = frame.ImageDesc.Height;
        out = QImage(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Each raster byte is an index into the colour map, row after row of w pixels.
                const GifColorType c = map->Colors[frame.RasterBits[y * w + x]];
                out.setPixel(x, y, qRgb(c.Red, c.Green, c.Blue));
            }
    }
    // Closing also frees what DGifSlurp read, so the frame has to be copied out before this.
    DGifCloseFile(gif, &error);
    return out;
}

// The first n bytes of a file, or an empty array if it cannot be opened; used to check a format's
// signature.
QByteArray Head(const std::string& path, int n) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(n);
}

class ImageExportTest : public QtGraphTest {};

TEST_F(ImageExportTest, FiveFormatsReadBackWithTheGraphsPixels) {
    // The drawn graph, 937 x 529 from the fixture, converted to one format so the pixel
    // comparisons are like for like.
    const QImage graph = canvas->Image().convertToFormat(QImage::Format_RGB32);
    struct Case {
        const char* name;
        ImageFileType type;
        const char* format; // as Qt's reader names it
        int tolerance;      // per channel; JPEG is lossy
    } cases[] = {
        {"graph.bmp", ImageFileType::Bmp, "bmp", 0},
        {"graph.png", ImageFileType::Png, "png", 0},
        {"graph.tif", ImageFileType::Tiff, "tiff", 0},
        {"graph.jpg", ImageFileType::Jpeg, "jpeg", 64},
    };
    for (const Case& c : cases) {
        const std::string path = File(c.name);
        // Quality 85 matters only for JPEG. An empty string means the write succeeded.
        ASSERT_EQ(WriteImageFile(graph, path, c.type, 85), "") << c.name;
        QImageReader reader(QString::fromStdString(path));
        // The reader identifies the format from the file's contents, which confirms the file holds
        // the requested type.
        EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.name;
        const QImage back = reader.read().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(back.size(), graph.size()) << c.name;
        // The lossless formats must match exactly. JPEG may have 1 % of its pixels beyond 64 per
        // channel, that is 937 x 529 / 100 = 4956 pixels.
        const int allowed = c.tolerance == 0 ? 0 : graph.width() * graph.height() / 100;
        EXPECT_LE(DifferentPixels(back, graph, c.tolerance), allowed) << c.name;
    }

    // GIF, read by giflib's own reader: every pixel as drawn but a few soft
    // text edges beyond 256 colours, and those nearly.
    const std::string gif = File("graph.gif");
    // GIF is read back with giflib rather than Qt's reader, and its signature must come first.
    ASSERT_EQ(WriteImageFile(graph, gif, ImageFileType::Gif, 85), "");
    EXPECT_EQ(Head(gif, 4), QByteArray("GIF8"));
    const QImage back = ReadGif(gif);
    ASSERT_EQ(back.size(), graph.size());
    // At most one pixel in a thousand may differ at all (495 of 937 x 529), and none by more than
    // 48 on any channel.
    EXPECT_LE(DifferentPixels(back, graph), graph.width() * graph.height() / 1000);
    EXPECT_EQ(DifferentPixels(back, graph, 48), 0);

    // A picture of few colours comes back exactly.
    QImage few(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            few.setPixel(x, y, qRgb(x / 8 * 30, 255 - y / 8 * 60, (x / 8 + y / 8) % 3 * 100));
    ASSERT_EQ(WriteGifFile(few, File("few.gif")), "");
    EXPECT_EQ(DifferentPixels(ReadGif(File("few.gif")), few), 0);
}

TEST_F(ImageExportTest, JpegQualityIsApplied) {
    const QImage graph = canvas->Image();
    // Two files of the same picture at qualities 85 and 10. The higher quality must give the
    // larger file, which shows that the value reaches the encoder.
    ASSERT_EQ(WriteImageFile(graph, File("q85.jpg"), ImageFileType::Jpeg, 85), "");
    ASSERT_EQ(WriteImageFile(graph, File("q10.jpg"), ImageFileType::Jpeg, 10), "");
    EXPECT_GT(QFileInfo(QString::fromStdString(File("q85.jpg"))).size(),
              QFileInfo(QString::fromStdString(File("q10.jpg"))).size());
}

TEST_F(ImageExportTest, GifOfManyColoursStillWrites) {
    // Each pixel's red follows x, green follows y and blue follows x * y, giving far more than 256
    // colours. The write must still succeed, and fewer than 5 % of the pixels (3000) may be off by
    // more than 60.
    QImage rainbow(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            rainbow.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
    const std::string path = File("rainbow.gif");
    ASSERT_EQ(WriteGifFile(rainbow, path), "");
    const QImage back = ReadGif(path);
    ASSERT_EQ(back.size(), rainbow.size());
    EXPECT_LT(DifferentPixels(back, rainbow, 60), 300 * 200 / 20);
}

TEST_F(ImageExportTest, FailuresAreReportedAndLeaveNoFile) {
    const QImage graph = canvas->Image();
    for (ImageFileType type : {ImageFileType::Bmp, ImageFileType::Png, ImageFileType::Gif,
                               ImageFileType::Tiff, ImageFileType::Jpeg}) {
        // The directory "missing" does not exist in the temporary folder, so every format's write
        // fails. The error must be non-empty, and no file may appear.
        const std::string path = File("missing/graph.img");
        EXPECT_NE(WriteImageFile(graph, path, type, 85), "") << int(type);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // ImageFileType::None has no writer and is reported as an error.
    EXPECT_NE(WriteImageFile(graph, File("graph.xyz"), ImageFileType::None, 85), "");
}

// An image that cannot be written whole, here for a limit on the size of a
// file, leaves the picture saved before as it was, and no temporary file.
TEST_F(ImageExportTest, AFailedWriteKeepsTheFileBefore) {
    const QImage graph = canvas->Image();
    // The current file-size limit is read so its soft part can be put back after each write.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlim_t soft = limit.rlim_cur;
    for (const char* name : {"graph.bmp", "graph.png", "graph.gif", "graph.tif", "graph.jpg"}) {
        SCOPED_TRACE(name);
        {
            // The earlier file is written while the normal limit is in force, because its 24 bytes
            // exceed the 16 allowed during the failing write.
            QFile before(QString::fromStdString(File(name)));
            ASSERT_TRUE(before.open(QIODevice::WriteOnly));
            before.write("the picture saved before");
        }
        // A 16-byte limit makes each of the five images fail partway with EFBIG.
        limit.rlim_cur = 16;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        const std::string error =
            WriteImageFile(graph, File(name), ImageTypeOfExtension(FileExtension(name)), 85);
        // The limit is restored right after the write, before any check that may stop the test, so
        // the rest of the run is not limited.
        limit.rlim_cur = soft;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        // The message names the file the way ShownFileName shows it and adds the system's text for
        // EFBIG.
        EXPECT_EQ(error, "Cannot write " + ShownFileName(File(name)) + ": " + std::strerror(EFBIG));
        // The earlier contents are still there, so the failed write neither replaced nor cut the
        // file.
        EXPECT_EQ(Head(File(name), 100), QByteArray("the picture saved before"));
    }
    // After all five attempts, the directory holds only the five target names, so no temporary
    // file was left behind.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(File("")))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"graph.bmp", "graph.png", "graph.gif", "graph.tif",
                                            "graph.jpg"}));
}

// "Save Graphics" with the file dialog answered.
class AnsweredSavePort : public QtGraphSavePort {
public:
    using QtGraphSavePort::QtGraphSavePort;
    // Skips the dialog and returns the preset answer; the write itself is the real one from
    // QtGraphSavePort.
    SaveChoice ChooseImageFile(const std::string&, int, const std::string&) override {
        return answer;
    }
    SaveChoice answer;
};

// On a high-DPI screen the file holds the picture the screen shows, at its
// device pixels, not the graph drawn again at a pixel each (which made its
// texts a few pixels high).
TEST_F(ImageExportTest, AHighDpiScreenSavesThePictureAtItsDevicePixels) {
    // The canvas size before any ratio is applied, used to work out the expected device size.
    const QSize own = canvas->Size();
    for (double ratio : {1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        // Each ratio is followed by a full redraw, so the screen picture is at the new device
        // size.
        canvas->SetDevicePixelRatio(ratio);
        RedrawGraphs(S(), true);
        const QImage screen = canvas->Image().convertToFormat(QImage::Format_RGB32);
        // 937 x 529 at a ratio of 1.5 is 1405.5 x 793.5, which QSizeF::toSize rounds to 1406 x
        // 794.
        ASSERT_EQ(screen.size(), (QSizeF(own) * ratio).toSize());
        AnsweredSavePort port(S(), *canvas);
        port.answer = {DialogOutcome::Accepted, File("graph.png"), 2, {}};
        SaveGraphics(S(), port);
        const QImage saved(QString::fromStdString(File("graph.png")));
        // The saved file must equal the screen picture pixel for pixel, at device size.
        EXPECT_EQ(saved.size(), screen.size());
        EXPECT_EQ(DifferentPixels(saved.convertToFormat(QImage::Format_RGB32), screen), 0);
        // The screen keeps its picture.
        EXPECT_EQ(DifferentPixels(canvas->Image().convertToFormat(QImage::Format_RGB32), screen),
                  0);
    }
}

TEST_F(ImageExportTest, SaveGraphicsFollowsTheExtensionAndCarriesTheLabel) {
    AnsweredSavePort port(S(), *canvas);
    // Capitals, with the BMP filter chosen: a PNG.
    port.answer = {DialogOutcome::Accepted, File("graph.PNG"), 1, {}};
    // Filter 1 is BMP, but the capitalised .PNG decides the format, as the PNG signature shows.
    SaveGraphics(S(), port);
    EXPECT_EQ(Head(File("graph.PNG"), 4), QByteArray("\x89PNG"));

    // No extension: the chosen filter's.
    port.answer = {DialogOutcome::Accepted, File("plain"), 3, {}};
    SaveGraphics(S(), port);
    // With filter 3 the name gets .gif, and no file is written under the bare name.
    EXPECT_EQ(Head(File("plain.gif"), 3), QByteArray("GIF"));
    EXPECT_FALSE(std::filesystem::exists(File("plain")));

    // With the label shown, the file has it and the screen no longer does.
    LabelGraphics_Load(S());
    S().windows.LabelGraphics.Text1 = "Bandpass filter, 2 dB ripple";
    S().windows.LabelGraphics.Check.at(3) = 1;
    // A copy, so the later comparison is with the screen as it was before the save rather than
    // with a shared image.
    const QImage before = canvas->Image().copy();
    port.answer = {DialogOutcome::Accepted, File("labelled.bmp"), 5, {}};
    SaveGraphics(S(), port);
    const QImage saved(QString::fromStdString(File("labelled.bmp")));
    const QImage after = canvas->Image();
    // The screen after the save equals the screen before it.
    EXPECT_EQ(DifferentPixels(before, after), 0);
    const int changed = DifferentPixels(saved.convertToFormat(QImage::Format_RGB32),
                                        after.convertToFormat(QImage::Format_RGB32));
    EXPECT_GT(changed, 50);
    // Only the band at the top, where the label goes, differs.
    const int band = 2 * int(canvas->TextHeight("B")) + 2;
    EXPECT_EQ(DifferentPixels(saved.copy(0, band, saved.width(), saved.height() - band)
                                  .convertToFormat(QImage::Format_RGB32),
                              after.copy(0, band, after.width(), after.height() - band)
                                  .convertToFormat(QImage::Format_RGB32)),
              0);
    EXPECT_TRUE(host.messages.empty());

    // A file that cannot be written is reported.
    port.answer = {DialogOutcome::Accepted, File("missing/graph.png"), 2, {}};
    SaveGraphics(S(), port);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Save Graphics");
    EXPECT_NE(host.messages[0].text.find(ShownFileName(File("missing/graph.png"))),
              std::string::npos);
}

TEST_F(ImageExportTest, DialogFiltersOfTheSaveDialog) {
    QStringList filters;
    // ParseFileFilter splits the text and pattern pairs; the display texts must come out in
    // filter-index order.
    for (const FileFilterEntry& entry : ParseFileFilter(kGraphImageFilter))
        filters << entry.text;
    EXPECT_EQ(filters, (QStringList{"Bitmat (*.bmp)", "PNG_files(*.png)", "GIF_files(*.gif)",
                                    "TIF_files(*.tif)", "JPEG_files(*.jpg)"}));
}

} // namespace
} // namespace vesk::test
