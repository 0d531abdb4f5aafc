#include "service/EepromBackup.h"

#include "core/Host.h"
#include "core/NumberText.h"
#include "core/SigGenWindowNames.h"
#include "core/records/AppState.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileRead.h"
#include "core/saveload/FileReplace.h"
#include "instrument/Commands.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "siggen/SigGenState.h"

#include <cmath>
#include <filesystem>

namespace vesk {
namespace {

constexpr const char* kBackupQuestion =
    "This will create a copy of EEPROM data to your hard disk. Continue?";
constexpr const char* kRestoreQuestion =
    "This will restore the EEPROM data in your VNA from data in your hard disk. Continue?";
constexpr const char* kRestoreConfirm = "Data appears valid. Writing to EEPROM will take several "
                                        "minutes. Are you sure you want to continue?";
constexpr const char* kInvalidFile = "Invalid data or file. Aborting.";
constexpr const char* kNoResponse = "No Response";
// The caption the back-up's file errors are shown under.
constexpr const char* kBackupFileCaption = "Save Measurements";

std::int32_t BlockProgress(std::int32_t block) {
    return 100 * block / kEepromBlocks;
}

void SetProgress(Session& session, const char* windowName, std::int32_t& bar, std::int32_t value) {
    bar = value;
    session.host.SetProgress(windowName, value, 100);
}

// The back-up file's text; none when there is no name, it cannot be read
// or it holds a zero byte (cut short), `failure` then saying why.
std::optional<std::string> ReadFileText(const std::string& path, std::string& failure) {
    // 65,536 numbers of up to three digits between blanks are under 400 kB:
    // 16 MiB is no back-up file.
    constexpr std::size_t kBackupCap = std::size_t(16) << 20; // bytes
    std::string text;
    if (path.empty()) return std::nullopt;
    const FileReadOutcome read = ReadFileContents(path, text, kBackupCap);
    if (read.error != 0) {
        failure = DescribeReadFailure(path, read);
        return std::nullopt;
    }
    // No back-up holds a zero byte; zeros after its last number would pass.
    if (const std::string zeros = ZeroBytesReason(text); !zeros.empty()) {
        failure = "Cannot load " + ShownFileName(path) + ": " + zeros +
                  BeforeSaveNote(path, [](std::string_view copy) {
                      return ParseEepromBackup(copy).has_value();
                  });
        return std::nullopt;
    }
    return text;
}

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n';
}

} // namespace

std::string EepromBackupText(const EepromImage& image) {
    std::string text;
    text.reserve(static_cast<std::size_t>(kEepromBytes) * 6);
    for (std::int32_t a = 0; a < kEepromBytes; ++a) {
        text += PrintNumber(static_cast<std::int32_t>(image[static_cast<std::size_t>(a)]));
        if (a % kBackupValuesPerLine == kBackupValuesPerLine - 1) text += "\r\n";
    }
    return text;
}

std::optional<EepromImage> ParseEepromBackup(std::string_view text) {
    EepromImage image{};
    std::size_t pos = 0;
    for (std::int32_t a = 0; a < kEepromBytes; ++a) {
        while (pos < text.size() && IsSeparator(text[pos]))
            ++pos;
        if (pos >= text.size()) return std::nullopt; // too few numbers
        const std::size_t end = [&] {
            std::size_t e = pos;
            while (e < text.size() && !IsSeparator(text[e]))
                ++e;
            return e;
        }();
        const std::optional<double> v = ParseNumber(text.substr(pos, end - pos));
        pos = end;
        if (!v || *v != std::floor(*v) || *v < 0 || *v > 255) return std::nullopt;
        image[static_cast<std::size_t>(a)] = static_cast<std::uint8_t>(*v);
    }
    return image;
}

EepromReadResult ReadEepromImage(Session& session, EepromImage& image,
                                 const std::function<bool(std::int32_t)>& progress) {
    for (std::int32_t block = 1; block <= kEepromBlocks; ++block) {
        CheckInstrument(session);
        if (session.usbLink.NoResponse) return EepromReadResult::NoResponse;
        const std::int32_t address = kEepromBlockBytes * (block - 1);
        SendUSB(session, CmdEepromRead(kEepromBlockBytes, address));
        const std::string reply = ReadUSB(session, kEepromBlockBytes);
        if (static_cast<std::int32_t>(reply.size()) < kEepromBlockBytes)
            return EepromReadResult::ShortReply;
        for (std::int32_t k = 0; k < kEepromBlockBytes; ++k)
            image[static_cast<std::size_t>(address + k)] = static_cast<std::uint8_t>(reply[k]);
        if (progress && !progress(block)) return EepromReadResult::Aborted;
    }
    return EepromReadResult::OK;
}

void EepromBk_BackUp(Session& session, EepromBkState& window) {
    Host& host = session.host;
    if (window.Reading) return;
    if (host.MsgBox(kBackupQuestion, "", MsgButtons::YesNo) != MsgResult::Yes) return;

    // The file dialog starts in the Diagnostic folder; without it there is
    // nowhere to offer, and the back-up ends as any file failure does.
    const std::string& folder = session.paths.DiagnosticDir;
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        host.MsgBox("Path not found: " + ShownFileName(folder), kBackupFileCaption, MsgButtons::OK,
                    MsgIcon::Exclamation);
        host.HideWindow(kEepromBk);
        return;
    }
    const std::string name =
        host.SaveFileDialog("EEPROM Back Up", kEepromFileFilter, 2, folder, "");
    if (name.empty()) { // cancelled
        host.HideWindow(kEepromBk);
        return;
    }
    window.FileName = name;

    SetProgress(session, kEepromBk, window.ProgressBar1, 0);
    EepromImage image{};
    window.Reading = true;
    window.AbortRequested = false;
    const EepromReadResult read = ReadEepromImage(session, image, [&](std::int32_t block) {
        if (block % 5 == 0)
            SetProgress(session, kEepromBk, window.ProgressBar1, BlockProgress(block));
        host.DoEvents();
        return !window.AbortRequested;
    });
    window.Reading = false;
    if (read == EepromReadResult::Aborted) {
        host.HideWindow(kEepromBk);
        return;
    }
    if (read == EepromReadResult::NoResponse) {
        host.MsgBox(kNoResponse, "", MsgButtons::OK);
        return;
    }
    if (read == EepromReadResult::ShortReply) {
        host.MsgBox("Link Error. Re-start Program.", "Eeprom Backup", MsgButtons::OK,
                    MsgIcon::Critical);
        return;
    }

    const std::uint8_t sum = ComputeEepromChecksum(image);
    if (sum != image[kChecksumAddress]) {
        host.MsgBox("Incorrect CheckSum. Cannot Continue." +
                        Format(static_cast<std::int32_t>(sum), "##0"),
                    "", MsgButtons::OK);
        return;
    }

    // The factory data cannot be read again without the instrument: the file
    // is written whole or not at all, an existing one kept on a failure.
    const std::string failure =
        DescribeSaveFailure(ReplaceFileContents(name, EepromBackupText(image)));
    if (!failure.empty())
        host.MsgBox(failure, kBackupFileCaption, MsgButtons::OK, MsgIcon::Exclamation);
    host.HideWindow(kEepromBk);
}

void EepromBk_Close(Session& session, EepromBkState& window) {
    // The read stops at its next block and hides the window itself.
    if (window.Reading) {
        window.AbortRequested = true;
        return;
    }
    session.host.HideWindow(kEepromBk);
}

void EepromRest_Start(Session& session, EepromRestState& window) {
    Host& host = session.host;
    if (window.Writing) return;
    if (host.MsgBox(kRestoreQuestion, "", MsgButtons::YesNo) != MsgResult::Yes) return;

    // A missing Diagnostic folder only changes where the dialog starts.
    const std::string name =
        host.OpenFileDialog("Restore EEPROM", kEepromFileFilter, 2, session.paths.DiagnosticDir);
    if (!name.empty()) window.FileName = name;

    std::string failure;
    const std::optional<std::string> text = ReadFileText(window.FileName, failure);
    if (!failure.empty()) {
        // The box's words stay; what the read found follows on its own line.
        host.MsgBox(std::string(kInvalidFile) + "\n" + failure, "", MsgButtons::OK);
        return;
    }
    const std::optional<EepromImage> image =
        text ? ParseEepromBackup(*text) : std::optional<EepromImage>{};
    // An identity whose serial is no serial would be written into the
    // instrument and refused by every later start.
    if (!image || ComputeEepromChecksum(*image) != (*image)[kChecksumAddress] ||
        !IdentitySerialValid(EepromMap(*image).IdentityRecord(2))) {
        host.MsgBox(kInvalidFile, "", MsgButtons::OK);
        return;
    }

    if (host.MsgBox(kRestoreConfirm, "", MsgButtons::YesNo) != MsgResult::Yes) return;

    window.Writing = true;
    SetProgress(session, kEepromRest, window.ProgressBar1, 0);
    for (std::int32_t block = 1; block <= kEepromBlocks; ++block) {
        CheckInstrument(session);
        // A write the instrument did not acknowledge may not have happened:
        // stop there rather than finish as if the EEPROM held the file.
        bool acknowledged = false;
        if (!session.usbLink.NoResponse) {
            const std::int32_t address = kEepromBlockBytes * (block - 1);
            const auto first = image->begin() + address;
            SendUSB(session,
                    CmdEepromWrite(address, std::string(first, first + kEepromBlockBytes)));
            acknowledged = WaitAck(session);
        }
        if (!acknowledged) {
            window.Writing = false;
            host.MsgBox(kNoResponse, "", MsgButtons::OK);
            return;
        }
        if (block % 5 == 0)
            SetProgress(session, kEepromRest, window.ProgressBar1, BlockProgress(block));
        host.DoEvents();
    }
    window.Writing = false;
    host.HideWindow(kEepromRest);
}

void EepromRest_Close(Session& session, EepromRestState& window) {
    if (window.Writing) {
        session.host.MsgBox("Writing to EEPROM. Cannot Interrupt", "", MsgButtons::OK);
        return;
    }
    session.host.HideWindow(kEepromRest);
}

} // namespace vesk
