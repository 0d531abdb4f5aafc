/*
 * Encodes a picture in memory and then saves the bytes through ReplaceFileContents, with
 * DescribeSaveFailure giving its message. GIF goes through giflib after Indexed reduces the
 * picture to at most 256 colours, either by exact most-used colours or by giflib's median cut. The
 * other types go through QImageWriter into a QBuffer. Nothing reaches the disk unless encoding
 * succeeded.
 */
#include "graph/ui/ImageWriter.h"

#include "core/saveload/FileReplace.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QString>

#include <gif_lib.h>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk {

namespace {

// The image with at most 256 colours, as indexes and a colour table. A graph
// has few colours besides the soft edges of its text: when its 256 most used
// colours cover nearly every pixel they are kept exactly and any other takes
// the nearest of them. Any other picture is reduced by median cut.
QImage Indexed(const QImage& image) {
    // RGB32 makes every pixel one QRgb; the OR below sets the unused top byte so equal colours
    // share one key.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const std::size_t pixels = std::size_t(rgb.width()) * std::size_t(rgb.height());
    std::unordered_map<QRgb, std::size_t> uses;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            ++uses[line[x] | 0xFF000000u];
    }
    std::vector<std::pair<QRgb, std::size_t>> byUse(uses.begin(), uses.end());
    // Most used first; ties go by colour value, so the table comes out the same on every run.
    std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (byUse.size() > 256) byUse.resize(256);
    std::size_t covered = 0;
    for (const auto& entry : byUse)
        covered += entry.second;

    QImage out(rgb.size(), QImage::Format_Indexed8);
    // The kept colours must cover at least 99% of pixels: with 10,000 pixels, covered below 9,900
    // goes to median cut. Below 100 pixels, pixels / 100 is 0, so every pixel must be covered.
    if (covered < pixels - pixels / 100) {
        std::vector<GifByteType> r(pixels), g(pixels), b(pixels);
        std::size_t i = 0;
        for (int y = 0; y < rgb.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x, ++i) {
                r[i] = GifByteType(qRed(line[x]));
                g[i] = GifByteType(qGreen(line[x]));
                b[i] = GifByteType(qBlue(line[x]));
            }
        }
        // In and out: asks for 256 entries and gets back how many were used.
        int size = 256;
        std::vector<GifByteType> indexes(pixels);
        std::vector<GifColorType> map(256);
        // If quantizing fails, the code falls through to the exact table below.
        if (GifQuantizeBuffer(unsigned(rgb.width()), unsigned(rgb.height()), &size, r.data(),
                              g.data(), b.data(), indexes.data(), map.data()) == GIF_OK) {
            QList<QRgb> table;
            for (int k = 0; k < size; ++k)
                table.push_back(qRgb(map[k].Red, map[k].Green, map[k].Blue));
            out.setColorTable(table);
            for (int y = 0; y < rgb.height(); ++y)
                std::copy_n(indexes.data() + std::size_t(y) * std::size_t(rgb.width()), rgb.width(),
                            out.scanLine(y));
            return out;
        }
    }

    QList<QRgb> table;
    std::unordered_map<QRgb, int> index;
    for (const auto& [colour, count] : byUse) {
        index.emplace(colour, int(table.size()));
        table.push_back(colour);
    }
    // Squared distance in RGB. On a tie the lower index wins, which is the more used colour. For
    // (10,10,10) against (0,0,0), d = 300.
    auto nearest = [&](QRgb c) {
        int best = 0;
        long bestDistance = -1;
        for (int k = 0; k < table.size(); ++k) {
            const long dr = qRed(c) - qRed(table[k]), dg = qGreen(c) - qGreen(table[k]),
                       db = qBlue(c) - qBlue(table[k]);
            const long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        return best;
    };
    out.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = in[x] | 0xFF000000u;
            auto it = index.find(c);
            // Each colour missing from the table is searched once and then cached in index, so the
            // linear scan of up to 256 entries runs per distinct colour, not per pixel.
            if (it == index.end()) it = index.emplace(c, nearest(c)).first;
            line[x] = uchar(it->second);
        }
    }
    return out;
}

std::string GifError(int code) {
    const char* text = GifErrorString(code);
    // GifErrorString can give null for a code it doesn't know; the number is reported instead.
    return text ? text : "GIF error " + std::to_string(code);
}

// giflib's writer: the encoded bytes are gathered in memory.
int GatherGifBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    // UserData is the string handed to EGifOpen in WriteGifFile.
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(bytes), std::size_t(count));
    return count;
}

// The encoded picture is saved as any file of the program is: whole, or an
// existing file left as it was.
std::string SaveImageBytes(const std::string& fileName, std::string_view bytes) {
    return DescribeSaveFailure(ReplaceFileContents(fileName, bytes));
}

} // namespace

std::string WriteGifFile(const QImage& image, const std::string& fileName) {
    if (image.isNull()) return "There is no picture to save";
    const QImage indexed = Indexed(image);
    const QList<QRgb> table = indexed.colorTable();

    // The colour map holds a power of two entries.
    int bits = 1;
    // The smallest bits with 2^bits at least the table size, and at least 1. For 5 colours, bits =
    // 3, giving 8 entries; the 3 unused entries are black.
    while ((1 << bits) < table.size())
        ++bits;
    std::vector<GifColorType> colours(std::size_t(1) << bits, GifColorType{0, 0, 0});
    for (int i = 0; i < table.size(); ++i)
        colours[std::size_t(i)] = {GifByteType(qRed(table[i])), GifByteType(qGreen(table[i])),
                                   GifByteType(qBlue(table[i]))};

    int error = 0;
    std::string bytes;
    GifFileType* gif = EGifOpen(&bytes, GatherGifBytes, &error);
    if (!gif) return GifError(error);
    ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
    bool ok =
        map && EGifPutScreenDesc(gif, indexed.width(), indexed.height(), bits, 0, map) == GIF_OK;
    // The map is freed straight after the screen description, whether or not that succeeded.
    if (map) GifFreeMapObject(map);
    ok = ok &&
         EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(std::size_t(indexed.width()));
    for (int y = 0; ok && y < indexed.height(); ++y) {
        const uchar* row = indexed.constScanLine(y);
        std::copy(row, row + indexed.width(), line.begin());
        ok = EGifPutLine(gif, line.data(), indexed.width()) == GIF_OK;
    }
    // The error is read from gif before EGifCloseFile, which frees it.
    std::string message = ok ? std::string() : GifError(gif->Error);
    // Close always runs to release the encoder; its error is reported only if nothing failed
    // earlier.
    if (EGifCloseFile(gif, &error) != GIF_OK && ok) {
        ok = false;
        message = GifError(error);
    }
    if (!ok) return message;
    return SaveImageBytes(fileName, bytes);
}

std::string WriteImageFile(const QImage& image, const std::string& fileName, ImageFileType type,
                           int quality) {
    const char* format = nullptr;
    switch (type) {
    case ImageFileType::Gif:
        return WriteGifFile(image, fileName);
    case ImageFileType::Bmp:
        format = "bmp";
        break;
    case ImageFileType::Png:
        format = "png";
        break;
    case ImageFileType::Tiff:
        format = "tiff";
        break;
    case ImageFileType::Jpeg:
        format = "jpeg";
        break;
    case ImageFileType::None:
        // None returns before the null-image check; GIF does its own check.
        return "The file name gives no image type (bmp, png, gif, tif or jpg)";
    }
    if (image.isNull()) return "There is no picture to save";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Quality applies only to JPEG; the other formats ignore the argument.
    if (type == ImageFileType::Jpeg) writer.setQuality(quality);
    if (!writer.write(image)) return writer.errorString().toStdString();
    return SaveImageBytes(fileName, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

} // namespace vesk
