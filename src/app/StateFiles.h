#pragma once

// The calibration file ("calfile04", *.cal, also DefCal.cal) and the status
// file ("statusfile04", *.sta): writers, the reader and its apply phase.

#include "app/AppFlavour.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileRead.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

struct Session;
class AppServices;
class WorkCrew;

// The desktop program writes and reads every section. The automation library
// writes no display sections, reads calibration files only, keeps its own
// copies of the display items and has no dialogs beyond its hidden
// calibration window and kit dialog.

inline constexpr const char* kCalFileHeader = "calfile04";
inline constexpr const char* kStatusFileHeader = "statusfile04";
// The automation library's own section: its two spare integers. It comes
// before "[calkit]", whose end the reader finds by "EOF", and the desktop
// reader passes it over like any section it does not know.
inline constexpr const char* kCalFileExtraHeader = "[calfileextra]";

// The automation library's two integers that travel only in its own
// calibration files.
using CalFileExtraValues = std::array<std::int32_t, 2>;

// The whole text of a calibration file for the state in force. The desktop
// caller takes the marker positions from the graph first (SaveMarkerPoints).
std::string CalFileText(const Session& session, AppFlavour flavour = AppFlavour::Desktop);
// The same into `text`, replacing what it held. A large calibration file is
// tens of megabytes, and memory fresh from the system costs far more to touch
// than to fill: a caller that saves often keeps one string and its room.
void CalFileText(const Session& session, std::string& text,
                 AppFlavour flavour = AppFlavour::Desktop);
// The library's form, with its two integers.
void CalFileText(const Session& session, std::string& text, AppFlavour flavour,
                 const CalFileExtraValues& extra);
// The whole text of a status file.
std::string StatusFileText(const Session& session);

// Whether `text` begins with the header of a calibration file, or with
// `status` of a status file (a byte order mark an editor added passed
// over): what the copy an interrupted save of one left must begin with to be
// named for it (`BeforeSaveNote`, core/saveload/FileReplace.h).
bool StateFileHeaderFirst(std::string_view text, bool status);

// Every calibration and status file the program writes ends with the line
// "EOF": a file whose last line is anything else has been cut short (an
// interrupted copy, a full disk) and is refused whole, before anything of it
// is taken, with the description kCutShortFile (core/saveload/FileErrors.h).
// Whether the last line of `text` that holds anything holds the one item
// "EOF" (quoted or not); blanks, blank lines and end-of-file bytes (0x1A)
// after it are no cut.
bool EndsWithLastLine(std::string_view text);
// Why `text` is refused as cut short or mixed: where it holds a zero byte,
// which no file the program writes holds (`ZeroBytesReason`,
// core/saveload/FileErrors.h), else where its last line is not "EOF"
// (kCutShortFile), else where it does not match the check it carries
// (`TextCheckFailure`, core/saveload/TextCheck.h: a copy of the start of one save and
// the rest of another); "" for none of these. Every calibration and status
// file the program writes carries the check as its second and third lines.
// A large text's check is counted by `crew`'s threads where one is given.
std::string CutShortReason(std::string_view text, WorkCrew* crew = nullptr);

// How a load ended.
enum class LoadOutcome {
    Loaded,        // read to its end and applied
    InvalidHeader, // refused by its header; nothing changed
    Failed,        // damaged (desktop): nothing changed
    FailedReset,   // damaged (automation library): the defaults were restored
    Stopped,       // ended by the stop check answering true; nothing changed
};

// Reads a calibration or status file held in memory and applies it. A UTF-8
// byte order mark before its header is passed over. The file is read whole
// and its values checked before anything is applied; a file
// that fails leaves every record it would have written as it was. Shows its
// own messages through the session's host: "Not a Valid Cal File (invalid
// header)", "Not a Valid Cal File (<error>)" (caption "Load Cal"; a file
// cut short gives kCutShortFile as the error, an item that is no value of
// its type "Type mismatch, line <n>"); the
// automation library's flavour shows "Error reading last status data. Using
// defaults. A refused first item is kept in the answer only by its start
// (`ServerReadCalText`). `stop`, when given, is asked after each
// kFileReadChunk of text the section loop passes, as a read asks it: an
// answer true ends the load (Stopped), and what it throws passes on, either
// way with nothing of the file taken. Out of memory the desktop's message
// says so; the library's flavour passes std::bad_alloc on, the state as it was.
// `file`, when given, is the file the text was read from: a refusal as cut
// short then names the copy an interrupted save of it left (`BeforeSaveNote`,
// core/saveload/FileReplace.h).
LoadOutcome ReadCalStatusFile(Session& session, AppServices& services, std::string_view contents,
                              AppFlavour flavour = AppFlavour::Desktop,
                              const FileReadStop& stop = {}, const std::string& file = {});

// Shows channel 1 to 4's display record and the layout in the display dialog.
void ApplyDisplayRecord(Session& session, int channel);

// The smoothing aperture in points shown for a percentage of the plan: the
// whole part of percent x points / 100, at least 1, made odd when above 3.
int SmoothingAperture(int percent, int points);

// Writes a whole file by way of a temporary file in the same folder that
// replaces the old file only once it is complete (`ReplaceFileContents`), so
// a failed write leaves the old file as it was. Where no temporary file may
// be made there (a folder the user may not write) the file is rewritten in
// place, and a failure part way may leave it incomplete, which the
// description then says. Answers "" or the failure's description. `stop`,
// when given, is asked while a save in place waits for another save of the
// file to end.
std::string WriteFileReplacing(const std::string& path, const std::string& text,
                               const FileStop& stop = {});
// Reads a calibration or status file whole into `text` (its room is reused;
// `ReadFileContents`: a path that is no regular file is refused unread).
// Answers "" or the failure's description with the file ("Cannot read
// <path>: File not found"). `stop`, when given, is asked during a long read.
std::string ReadWholeFile(const std::string& path, std::string& text,
                          const FileReadStop& stop = {});

// The automation library's forms: the writer takes the name and answers "OK"
// or "Error reading data", with what failed in `failure` when given (the
// save's description: the file, and whether it may be left incomplete);
// the reader answers "OK", or "Error (type)"
// followed by the header of a file that is not a calibration file. A damaged
// file shows the defaults message, sets errFlag and still answers "OK".
// `extra` is written, and read back from a file read to its end (a file
// without the section leaves it as it was). `stop` as WriteFileReplacing's,
// and asked once more when the text is built, before the file is touched;
// a run-time error it raises (a stop's) ends the call.
std::string ServerWriteCalFile(const Session& session, const std::string& path,
                               const CalFileExtraValues& extra = {}, std::string* failure = nullptr,
                               const FileStop& stop = {});
std::string ServerReadCalFile(Session& session, AppServices& services, const std::string& path,
                              bool& errFlag);
std::string ServerReadCalFile(Session& session, AppServices& services, const std::string& path,
                              bool& errFlag, CalFileExtraValues& extra);
// The same reader on a file's text already read; "Error (type)" carries at
// most the first 32 bytes of a refused first item, anything but printable
// ASCII as '?'. A load the stop check ended answers "Error", nothing changed.
// A damaged file gives, in `reason` when given, why: "a value on line <n>
// cannot be read (Type mismatch)" (or "Overflow") for an item that is no
// value of its type, the refusal's own words where it has them ("the points
// of its plan are less than 1 Hz apart"), else "it holds a value that
// cannot be used (<error>)"; it is emptied otherwise.
std::string ServerReadCalText(Session& session, AppServices& services, std::string_view text,
                              bool& errFlag, CalFileExtraValues& extra,
                              const FileReadStop& stop = {}, std::string* reason = nullptr);

// Texts typed by the user that end up in the files (kit names, label texts)
// can hold no double quote: the item syntax has no way to write one. Entry
// points pass them through this before storing them.
std::string WithoutDoubleQuotes(std::string_view text);

} // namespace vesk
