#pragma once

// Measurement-uncertainty tables of the compare-data window: the file format
// (blocks "[REFLECTION]" and "[TRANSMISSION]" of a magnitude range in dB, a
// frequency range in MHz and a fixed or quadratic magnitude and phase
// uncertainty), the two loaders and the four lookups.

#include "core/records/FilesState.h"

#include <string_view>

namespace vesk {

struct Session;

// Which pair of tables a file fills.
enum class UncertaintyKind { Instrument, Reference };

// Thrown when a block lacks one of its tags.
struct UncertaintyFormatError {};

// Reads the blocks of a file's text into the instrument or reference tables,
// overwriting entries from 1 and setting each table's count to its last
// stored block. Blocks stored before a failure stay. Throws
// UncertaintyFormatError for a missing tag and RuntimeError when the text
// ends inside a block or a kind has more than 20 blocks.
void ReadUncertaintyText(std::string_view text, UncertaintyTables& t, UncertaintyKind kind);

// "Select file holding data" under "This instrument" (Command1) and under
// "Reference measurement" (Command2).
void LoadUncertainty(Session& s);
void LoadRefUncertainty(Session& s);

// Magnitude (dB) and phase (degrees) uncertainty of the value re + j im at
// f (Hz): the first block of the table whose frequency and magnitude ranges
// hold the point, bounds included; 200 dB and 360 degrees when none does.
void InstReflUncert(const UncertaintyTables& t, double f, double re, double im, float& uMag,
                    float& uPh);
void InstTransUncert(const UncertaintyTables& t, double f, double re, double im, float& uMag,
                     float& uPh);
void RefReflUncert(const UncertaintyTables& t, double f, double re, double im, float& uMag,
                   float& uPh);
void RefTransUncert(const UncertaintyTables& t, double f, double re, double im, float& uMag,
                    float& uPh);

inline constexpr const char* kUncertaintyFilter = "All Files (*.*)|*.*|dat_files(*.dat)|*.dat|";

} // namespace vesk
