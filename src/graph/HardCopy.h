#pragma once

// Hard copy of the graph: printing it on one page ("Print Graphics"),
// saving it as an image file ("Save Graphics"), and fitting a captured
// window onto a page. The page geometry, the file types and the order of the
// steps are here; the printer, the file dialog and the image files are
// reached through small ports that the Qt side implements.

#include "session/Session.h"

#include <array>
#include <cstdint>
#include <string>

namespace vesk {

// ---- Printing the graph --------------------------------------------------------------

// Where the graph image goes on the printable area, in printer pixels.
struct PagePlacement {
    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    int Factor = 0;      // the whole-number enlargement the layout starts from
    bool Fitted = false; // the enlargement was cut down to fit the page
};

// The graph image (w x h screen pixels) enlarged by a whole-number factor to
// the printer's resolution, with a margin (95 % portrait, 92 % landscape),
// its top one image height down the page. Whatever the factor, the result
// lies within the printable area (horzRes x vertRes) and is never empty.
PagePlacement PlaceGraphOnPage(int w, int h, int horzRes, int vertRes);

// The standard 16 colours (0x00BBGGRR) that printed graphs are drawn in.
const std::array<std::int32_t, 16>& StandardColours();
// The standard colour nearest to (r, g, b), as 0x00BBGGRR.
std::int32_t NearestStandardColour(int r, int g, int b);

enum class DialogOutcome { Accepted, Cancelled, Failed };

class GraphPrintPort {
public:
    virtual ~GraphPrintPort() = default;
    // The hourglass while printing.
    virtual void SetBusyPointer(bool busy) = 0;
    // The printer dialog; on failure `error` says why.
    virtual DialogOutcome ChoosePrinter(std::string& error) = 0;
    // Prints the graph picture as it stands on one page of the chosen
    // printer; answers "" or what went wrong.
    virtual std::string PrintGraphPage() = 0;
};

// "Print Graphics": the graph in the default colours (when so chosen) with
// its label, on one page; the screen gets the user's colours back and loses
// the label afterwards.
void PrintGraphics(Session& s, GraphPrintPort& port);

// ---- Saving the graph as an image -------------------------------------------------------

enum class ImageFileType { None, Bmp, Png, Gif, Tiff, Jpeg };

// The save dialog's filter, its entries numbered from 1; JPEG is offered first.
inline constexpr const char* kGraphImageFilter =
    "Bitmat (*.bmp)|*.bmp|PNG_files(*.png)|*.png|GIF_files(*.gif)|*.gif|TIF_files(*.tif)|*.tif|"
    "JPEG_files(*.jpg)|*.jpg|";
inline constexpr int kGraphImageFilterIndex = 5;
inline constexpr int kJpegQuality = 85;

// Everything after the name's last ".", or "" when there is none or a folder
// separator follows it.
std::string FileExtension(const std::string& fileName);
// The image type an extension names, whatever its case ("PNG", "jpeg", "tif").
ImageFileType ImageTypeOfExtension(const std::string& extension);
// The extension of filter entry 1 to 5 ("bmp" ... "jpg"); "" for another.
std::string FilterExtension(int filterIndex);

struct SaveChoice {
    DialogOutcome Outcome = DialogOutcome::Cancelled;
    std::string FileName;
    int FilterIndex = kGraphImageFilterIndex; // the filter entry chosen
    std::string Error;
};

class GraphSavePort {
public:
    virtual ~GraphSavePort() = default;
    // The save dialog (it asks before replacing an existing file).
    virtual SaveChoice ChooseImageFile(const std::string& filter, int filterIndex,
                                       const std::string& initialDir) = 0;
    // Writes the graph picture as it stands; answers "" or what went wrong.
    virtual std::string WriteGraphImage(const std::string& fileName, ImageFileType type,
                                        int quality) = 0;
};

// The file name to write: the name chosen, or, when it names no image type,
// the name with the chosen filter's extension added.
std::string GraphImageFileName(const std::string& chosen, int filterIndex);

// "Save Graphics": the graph, with its label when shown, in the file type
// its name gives (JPEG at quality 85); a failure is reported.
void SaveGraphics(Session& s, GraphSavePort& port);

// ---- Window capture printing --------------------------------------------------------------

struct PictureRect {
    double X = 0, Y = 0, Width = 0, Height = 0;
};
// A picture (pictureW x pictureH) as large as fits 80 % of the page
// (pageW x pageH, the same units) with its aspect kept, offset by a tenth of
// its printed size from the top-left corner.
PictureRect FitPictureRect(double pictureW, double pictureH, double pageW, double pageH);

} // namespace vesk
