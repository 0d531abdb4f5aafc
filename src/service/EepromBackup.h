#pragma once

#include "service/EepromMap.h"
#include "siggen/SigGenState.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

struct Session;

inline constexpr const char* kEepromFileFilter = "All Files (*.*)|*.*|bak_files(*.bak)|*.bak|";
inline constexpr std::int32_t kEepromBlocks = 1024; // of 64 bytes
inline constexpr std::int32_t kBackupValuesPerLine = 8;

// The back-up file: 8192 lines of eight values, each value written as a
// number (" 12 "), lines ended by CR LF.
std::string EepromBackupText(const EepromImage& image);

// Reads a back-up file's text: 65536 whole numbers in address order,
// separated by any of blanks, tabs, commas and line ends; what follows them
// is not read. No image when the text holds fewer, when one of them is not a
// whole number, or when one lies outside 0 to 255 (a byte the EEPROM cannot
// take is refused before anything is written, not part-way).
std::optional<EepromImage> ParseEepromBackup(std::string_view text);

enum class EepromReadResult { OK, NoResponse, ShortReply, Aborted };

// Reads the whole EEPROM as 1024 blocks of 64 bytes ("P"), each after a
// ready check. `progress` (may be empty) gets the block number 1 to 1024
// after each block and answers false to stop the read there. Stops at the
// first silent ready check or short reply.
EepromReadResult ReadEepromImage(Session& session, EepromImage& image,
                                 const std::function<bool(std::int32_t)>& progress = {});

// "Back Up" of EepromBk: reads the instrument's EEPROM and, when its
// checksum holds, writes it to the file the user chooses. The window system
// gets a turn after every block; a second "Back Up" meanwhile does nothing.
void EepromBk_BackUp(Session& session, EepromBkState& window);
// "Close / Abort" of EepromBk: hides the window; during a read it stops the
// read after its block, and nothing is written.
void EepromBk_Close(Session& session, EepromBkState& window);

// "Start" of EepromRest: reads a back-up file and, when it is valid and the
// user confirms, writes it into the instrument's EEPROM block by block ("EE").
// The window system gets a turn after every block; a second "Start"
// meanwhile does nothing.
void EepromRest_Start(Session& session, EepromRestState& window);
// "Close / Abort" of EepromRest: refused while blocks are being written.
void EepromRest_Close(Session& session, EepromRestState& window);

} // namespace vesk
