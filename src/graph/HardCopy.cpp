/*
 * Sends the graph to a printer or an image file, and sizes captured pictures for a page. Printing
 * and saving both go through ports that run the dialogs and the device work. This code swaps in
 * the print colours, draws the label on the picture just before output, and redraws the graph
 * afterwards, which takes the label off and restores the user's colours. Helpers map file
 * extensions and filter indexes to image types and place a picture on a page.
 */
#include "graph/HardCopy.h"

#include "core/records/AppState.h"
#include "core/records/WindowState.h"
#include "core/saveload/FileErrors.h"
#include "graph/ColourScheme.h"
#include "graph/ColourSchemeLogic.h"
#include "graph/Graph.h"
#include "graph/GraphLabel.h"
#include "graph/GraphState.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace vesk {

namespace {

// Nearest whole number, halves to even, within the 32-bit range.
std::int32_t RoundEven(double v) {
    // NaN maps to 0. std::nearbyint under the default rounding mode sends halves to even, and the
    // clamp keeps the cast in range.
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

std::string Lower(std::string text) {
    // The character goes through unsigned char so that bytes above 127 don't reach tolower as
    // negative values.
    for (char& ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

} // namespace

// ---- Printing the graph --------------------------------------------------------------

PagePlacement PlaceGraphOnPage(int w, int h, int horzRes, int vertRes) {
    PagePlacement p;
    // Any size that is not positive returns the default placement unchanged.
    if (w <= 0 || h <= 0 || horzRes <= 0 || vertRes <= 0) return p;
    const double margin = horzRes < vertRes ? 0.95 : 0.92; // portrait : landscape
    // Example: an 800 × 600 graph on a 4800 × 6600 portrait page gives factor 6 (the 11 from the
    // height is larger), Top 600, Width 4560 and Height 3420, which fits and is returned.
    int factor = RoundEven(double(horzRes) / w);
    if (double(vertRes) / h < factor) factor = RoundEven(double(vertRes) / h);
    p.Factor = factor;
    p.Top = h; // the top margin equals the image height in screen pixels
    if (factor > 1) {
        p.Width = RoundEven(margin * factor * w);
        p.Height = RoundEven(margin * factor * h);
    }
    if (factor > 1 && p.Width <= horzRes && p.Top + p.Height <= vertRes) return p;

    // The whole-number factor would leave the page empty (a printer coarser
    // than twice the screen) or run off it: take the largest size that fits.
    p.Fitted = true;
    // The top margin drops to a tenth of the page height when that is smaller than the image
    // height, and Factor keeps the rounded value.
    p.Top = std::min(h, vertRes / 10);
    const double fit = margin * std::min(double(horzRes) / w, double(vertRes - p.Top) / h);
    p.Width = std::max(1, RoundEven(fit * w));
    p.Height = std::max(1, RoundEven(fit * h));
    return p;
}

const std::array<std::int32_t, 16>& StandardColours() {
    static constexpr std::array<std::int32_t, 16> colours{
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    return colours;
}

std::int32_t NearestStandardColour(int r, int g, int b) {
    std::int32_t best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (std::int32_t c : StandardColours()) {
        // Red is read from the low byte, green from the next and blue from bits 16 to 23. The
        // strict comparison keeps the earlier entry on a tie.
        const long dr = r - (c & 0xFF), dg = g - ((c >> 8) & 0xFF), db = b - ((c >> 16) & 0xFF);
        const long d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

void PrintGraphics(Session& s, GraphPrintPort& port) {
    const bool defaultColours = s.colourScheme.PrintDefaultColours;
    if (defaultColours) {
        // The print colours are swapped in before the printer dialog, so a cancel or a failure
        // must swap them back, as below.
        SwapPrintColours(s, 1);
        RedrawGraphs(s, true);
    }
    port.SetBusyPointer(true);

    std::string error;
    const DialogOutcome outcome = port.ChoosePrinter(error);
    if (outcome != DialogOutcome::Accepted) {
        port.SetBusyPointer(false);
        if (outcome == DialogOutcome::Failed)
            s.host.MsgBox(error, "Print Graphics", MsgButtons::OK, MsgIcon::Exclamation);
        if (defaultColours) {
            SwapPrintColours(s, 0);
            RedrawGraphs(s, true);
        }
        return;
    }

    // The label goes on only after a printer was accepted, and Refresh puts it into the picture
    // that PrintGraphPage outputs.
    if (GraphLabelShown(s)) {
        PrintGraphTitle(s, 0, s.windows.LabelGraphics.Text1);
        s.graph.Surface().Refresh();
    }
    error = port.PrintGraphPage();

    if (defaultColours) SwapPrintColours(s, 0);
    port.SetBusyPointer(false);
    RedrawGraphs(s, true); // the user's colours again, and no label
    if (!error.empty())
        s.host.MsgBox(error, "Print Graphics", MsgButtons::OK, MsgIcon::Exclamation);
}

// ---- Saving the graph as an image -------------------------------------------------------

std::string FileExtension(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return {};
    // A dot before the last path separator belongs to a directory, so "dir.v1/plot" has no
    // extension.
    if (fileName.find_first_of("/\\", dot) != std::string::npos) return {};
    return fileName.substr(dot + 1);
}

ImageFileType ImageTypeOfExtension(const std::string& extension) {
    const std::string e = Lower(extension);
    if (e == "bmp" || e == "dib" || e == "rle") return ImageFileType::Bmp;
    if (e == "png") return ImageFileType::Png;
    if (e == "gif") return ImageFileType::Gif;
    if (e == "tif" || e == "tiff") return ImageFileType::Tiff;
    if (e == "jpg" || e == "jpeg" || e == "jpe" || e == "jfif") return ImageFileType::Jpeg;
    return ImageFileType::None;
}

std::string FilterExtension(int filterIndex) {
    switch (filterIndex) {
    case 1:
        return "bmp";
    case 2:
        return "png";
    case 3:
        return "gif";
    case 4:
        return "tif";
    case 5:
        return "jpg";
    default:
        return {};
    }
}

std::string GraphImageFileName(const std::string& chosen, int filterIndex) {
    if (ImageTypeOfExtension(FileExtension(chosen)) != ImageFileType::None) return chosen;
    std::string extension = FilterExtension(filterIndex);
    if (extension.empty()) extension = FilterExtension(kGraphImageFilterIndex);
    // A name ending in a dot gets only the extension, so "plot." becomes "plot.png". With filter
    // 2, "plot.txt" becomes "plot.txt.png".
    if (!chosen.empty() && chosen.back() == '.') return chosen + extension;
    return chosen + "." + extension;
}

void SaveGraphics(Session& s, GraphSavePort& port) {
    const SaveChoice choice =
        port.ChooseImageFile(kGraphImageFilter, kGraphImageFilterIndex, s.paths.UserDataDir);
    if (choice.Outcome == DialogOutcome::Failed) {
        s.host.MsgBox(choice.Error, "Save Graphics", MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    if (choice.Outcome != DialogOutcome::Accepted || choice.FileName.empty()) return;

    const std::string name = GraphImageFileName(choice.FileName, choice.FilterIndex);
    if (name != choice.FileName) {
        // The dialog asked about the name as typed, not about this one.
        std::error_code ec;
        // The error_code overload does not throw. If existence can't be checked it answers false,
        // and the save goes on.
        if (std::filesystem::exists(name, ec) &&
            s.host.MsgBox(name + " already exists.\r\nDo you want to replace it?", "Save Graphics",
                          MsgButtons::YesNo, MsgIcon::Exclamation) != MsgResult::Yes)
            return;
    }

    if (GraphLabelShown(s)) {
        PrintGraphTitle(s, 0, s.windows.LabelGraphics.Text1);
        s.graph.Surface().Refresh();
    }
    const std::string error =
        port.WriteGraphImage(name, ImageTypeOfExtension(FileExtension(name)), kJpegQuality);
    RedrawGraphs(s, true); // restores the graph without its label
    if (!error.empty())
        s.host.MsgBox("The graph could not be saved as " + ShownFileName(name) + ".\r\n" + error,
                      "Save Graphics", MsgButtons::OK, MsgIcon::Exclamation);
}

// ---- Window capture printing --------------------------------------------------------------

PictureRect FitPictureRect(double pictureW, double pictureH, double pageW, double pageH) {
    PictureRect r;
    // The negated tests also reject NaN sizes.
    if (!(pictureW > 0) || !(pictureH > 0) || !(pageW > 0) || !(pageH > 0)) return r;
    const double ratio = pictureW / pictureH;
    const double pw = 0.8 * pageW, ph = 0.8 * pageH;
    // The picture fills 80 % of the page in its limiting direction and keeps its aspect ratio. For
    // example, 800 × 600 on a 1000 × 1000 page is wider than the 1:1 box, so it becomes 800 × 600.
    if (ratio >= pw / ph) {
        r.Width = pw;
        r.Height = pw / ratio;
    } else {
        r.Height = ph;
        r.Width = ph * ratio;
    }
    r.X = 0.1 * r.Width;
    r.Y = 0.1 * r.Height;
    return r;
}

} // namespace vesk
