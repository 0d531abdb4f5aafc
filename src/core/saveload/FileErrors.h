#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vesk {

// The most of a file or folder name a reason quotes (bytes): a whole path of
// a common depth (a folder's name alone may take 255).
inline constexpr std::size_t kShownNameBytes = 256;

// A file or folder name as a reason quotes it: printable, so that it can
// neither reach a terminal or a log as a control sequence nor carry bytes
// that are not UTF-8 into a caller's text. Each byte that starts no valid
// UTF-8 character and each control or layout character (C0 and C1 controls,
// DEL, the line and paragraph separators, the marks that turn the direction
// of text) is shown as '?'; letters of any script ("é") stay as they are.
// A longer name is cut to its first kShownNameBytes bytes (never inside a
// character), followed by "..." and its whole length: "... (5000 bytes)".
std::string ShownFileName(std::string_view name);

// A file name as a message names a file the user must find (a copy of a
// text before a save, a temporary left): whole, however long, printable as
// `ShownFileName` makes it, but each byte of what `ShownFileName` would
// show as '?' shown as "\xHH" (two lowercase hexadecimal digits) and a backslash as
// "\\", so that the name reads back byte for byte (a shell's $'...' takes it
// as it stands): "cal\xe9.cal.before-save".
std::string FoundFileName(std::string_view name);

// The name the system gives the user `uid`, printable as ShownFileName
// makes it; empty where it knows no name for the number.
std::string UserNameOf(uid_t uid);

// The description a failed file or folder operation is reported with, from
// its errno value: "File not found", "Path not found", "Permission denied",
// "Read-only file system", "Disk full", ... reading tells a missing file
// from a missing folder.
std::string DescribeFileError(int err, bool reading);

// The same description after what failed and on what (the name as
// ShownFileName shows it), so that the user can tell which of the program's
// folders and files it was:
// "Cannot create folder /home/u/Documents: Permission denied".
std::string DescribePathError(const std::string& failed, const std::string& path, int err,
                              bool reading);

// A file the program writes with a last line "EOF" (a calibration, status
// or kit file) that ends before it, and so fails to read, has been cut short
// (an interrupted copy, a full disk): its readers refuse it with this.
inline constexpr const char* kCutShortFile =
    "the file ends before its last line \"EOF\" and may have been cut short";

// The line (from 1) of a file's text on which the byte at `offset` stands,
// the lines ended by LF, CR LF or CR: for a reason that names where an item
// could not be read.
long LineOfOffset(std::string_view text, std::size_t offset);

// The UTF-8 byte order mark (EF BB BF) that editors and tools of Windows may
// put before a text's first line: its 3 bytes when `text` begins with it,
// else 0. It is no part of the first line; the readers of the program's
// files pass it over, and no writer writes one.
std::size_t ByteOrderMarkSize(std::string_view text);

// A file the program writes (a calibration, status or kit file, an EEPROM
// back-up) holds no zero byte. One that does was read while a save in place
// was writing it (by a copy or back-up tool that takes no turn), or is what
// an interrupted save, or a machine stopped while the disk was being
// written, left: its readers refuse it with this, naming the first zero
// byte (counted from 1). Zeros to the end are where the text was cut: "the
// file holds zero bytes from byte 14 on and may have been cut short"; zeros
// with text after them are not: "the file holds a zero byte at byte 14 and
// is damaged". "" for a text without a zero byte.
std::string ZeroBytesReason(std::string_view text);

// What a file of type `type` (the S_IFMT bits of its mode) is, for a
// failure that names it: "a folder", "a named pipe", "a device", "a socket".
std::string DescribeFileKind(mode_t type);

} // namespace vesk
