/*
 * Turns file names, errno values, file types and byte offsets into the text of failure messages.
 * Both name renderers walk a name one UTF-8 character at a time through Utf8CharAt and
 * ControlOrLayout: ShownFileName replaces what those reject and may cut the result, while
 * FoundFileName escapes it and keeps every byte. The other functions map a value straight to text,
 * except UserNameOf, which asks the password database and passes the name through ShownFileName.
 */
#include "core/saveload/FileErrors.h"

#include "core/NumberText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <vector>

namespace vesk {

namespace {

// The length of the valid UTF-8 character that starts at `at` (its code
// point in `c`), 0 where none does: no overlong form, no surrogate, nothing
// beyond U+10FFFF.
std::size_t Utf8CharAt(std::string_view text, std::size_t at, char32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    std::size_t size = 0;
    // The second-byte range is narrowed per lead byte: E0 needs A0..BF (no overlong three-byte
    // form), ED needs 80..9F (no surrogates), F0 needs 90..BF (no overlong four-byte form) and F4
    // needs 80..8F (nothing past U+10FFFF); leads C0, C1 and F5 and above fall to the final
    // branch.
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A character cut off by the end of the text counts as invalid, so the caller steps over its
    // lead byte alone.
    if (at + size > text.size()) return 0;
    for (std::size_t k = 1; k < size; ++k) {
        const unsigned char b = byte(k);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return 0;
        // Worked example: "é" is C3 A9, so c starts as 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
        c = (c << 6) | (b & 0x3F);
    }
    return size;
}

// A character that changes how the text around it is laid out or read
// rather than showing itself.
bool ControlOrLayout(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::string ShownFileName(std::string_view name) {
    std::string shown;
    shown.reserve(std::min(name.size(), kShownNameBytes + 4));
    std::size_t at = 0;
    // The loop stops once shown passes kShownNameBytes, so it holds at most one character more
    // than the cap. Each '?' counts as one byte.
    while (at < name.size() && shown.size() <= kShownNameBytes) {
        char32_t c = 0;
        const std::size_t size = Utf8CharAt(name, at, c);
        if (size == 0 || ControlOrLayout(c))
            shown += '?';
        else
            shown.append(name.substr(at, size));
        // An invalid byte advances by one, so each bad byte gets its own '?'.
        at += size == 0 ? 1 : size;
    }
    if (at == name.size() && shown.size() <= kShownNameBytes) return shown;
    // The length is the original name's byte count: a 5000-byte ASCII name stops with 257 bytes
    // shown and comes out as its first 256 bytes, then "... (5000 bytes)".
    return std::string(Utf8Prefix(shown, kShownNameBytes)) + "... (" + std::to_string(name.size()) +
           " bytes)";
}

std::string FoundFileName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    const auto escape = [&shown](std::string_view bytes) {
        for (const char b : bytes) {
            const auto byte = static_cast<unsigned char>(b);
            shown += "\\x";
            // The high nibble, then the low: byte 0xE9 becomes "\xe9".
            shown += "0123456789abcdef"[byte >> 4];
            shown += "0123456789abcdef"[byte & 0xF];
        }
    };
    for (std::size_t at = 0; at < name.size();) {
        char32_t c = 0;
        const std::size_t size = Utf8CharAt(name, at, c);
        // An invalid byte is escaped alone; a control character is escaped across all its bytes,
        // so U+202E becomes "\xe2\x80\xae".
        if (size == 0)
            escape(name.substr(at, 1));
        else if (ControlOrLayout(c))
            escape(name.substr(at, size));
        else if (c == '\\')
            shown += "\\\\";
        else
            shown.append(name.substr(at, size));
        at += size == 0 ? 1 : size;
    }
    return shown;
}

std::string DescribeFileError(int err, bool reading) {
    switch (err) {
    case ENOENT:
        return reading ? "File not found" : "Path not found";
    case ENOTDIR:
        return "Path not found";
    case EACCES:
    case EPERM:
        return "Permission denied";
    case EROFS:
        return "Read-only file system";
    case ENOSPC:
    case EDQUOT:
        return "Disk full";
    case EISDIR:
    case EEXIST:
        return "Path/File access error";
    default:
        return std::strerror(err);
    }
}

std::string DescribePathError(const std::string& failed, const std::string& path, int err,
                              bool reading) {
    return failed + " " + ShownFileName(path) + ": " + DescribeFileError(err, reading);
}

std::string ZeroBytesReason(std::string_view text) {
    const std::size_t at = text.find('\0');
    if (at == std::string_view::npos) return {};
    // The index is counted from 0, so a zero at index 13 is reported as byte 14.
    const std::string byte = std::to_string(at + 1);
    // If only zeros follow the first one, the text was cut short; any other byte after it means
    // damage.
    if (text.find_first_not_of('\0', at) == std::string_view::npos)
        return "the file holds zero bytes from byte " + byte + " on and may have been cut short";
    return "the file holds a zero byte at byte " + byte + " and is damaged";
}

std::string DescribeFileKind(mode_t type) {
    switch (type & S_IFMT) {
    case S_IFREG:
        return "a plain file";
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a named pipe";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    case S_IFSOCK:
        return "a socket";
    case S_IFLNK:
        return "a symbolic link";
    default:
        return "of an unknown kind";
    }
}

long LineOfOffset(std::string_view text, std::size_t offset) {
    text = text.substr(0, offset);
    long line = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++line;
    return line;
}

std::size_t ByteOrderMarkSize(std::string_view text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return text.starts_with(kMark) ? kMark.size() : 0;
}

std::string UserNameOf(uid_t uid) {
    std::vector<char> buffer(1024);
    passwd entry{};
    passwd* found = nullptr;
    // The buffer doubles while the lookup reports ERANGE, up to 1 MiB. Any other failure, or no
    // entry for uid, leaves found null, and "" is returned.
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_name == nullptr) return {};
    return ShownFileName(found->pw_name);
}

} // namespace vesk
