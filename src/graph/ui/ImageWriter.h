#pragma once

#include "graph/HardCopy.h"

#include <QImage>

#include <string>

namespace vesk {

// Writes an image file of the given type: BMP, PNG, TIFF and JPEG (at the
// given quality, 0 to 100) through Qt's image writers, GIF through giflib.
// The picture is encoded in memory and saved by `ReplaceFileContents`, so an
// existing file is replaced whole or left as it was. Answers "" when the file
// was written, else what went wrong.
std::string WriteImageFile(const QImage& image, const std::string& fileName, ImageFileType type,
                           int quality);

// A GIF of the image. A graph keeps its colours exactly but for the rare soft
// edges of text beyond 256 colours; other pictures are reduced by median cut.
std::string WriteGifFile(const QImage& image, const std::string& fileName);

} // namespace vesk
