/*
 * Builds the program's event log lines and appends them to the logs. Each line is event text
 * followed by a date and a time laid out by PrintLine. The Write functions read the calibration
 * and sweep status from the host's status panels, stamp the current time and append through
 * AppendLogLines. Start-up and calibration lines go to the system log in the user data folder, and
 * the shut-down line goes to the diagnostic log. Both file names take the session's instrument
 * serial as it stands at the time of writing.
 */
#include "app/Logs.h"

#include "app/Paths.h"
#include "core/saveload/FileAppend.h"

#include "core/NumberText.h"
#include "core/PrintLine.h"
#include "core/records/AppState.h"
#include "session/Session.h"

#include <ctime>

namespace vesk {

std::string LogFileNameFor(const std::string& folderPath, std::int32_t serial) {
    // For example, folder "/data/" and serial 123 give "/data/0123-logfile.txt". The caller's
    // folder path must already end with a separator.
    return folderPath + Format(serial, "0000") + "-logfile.txt";
}

std::string SystemLogName(const Session& s) {
    return LogFileNameFor(s.paths.UserDataPath, s.instrumentInfo.InstrumentSerial);
}

std::string DiagnosticLogName(const Session& s) {
    return LogFileNameFor(s.paths.DiagnosticPath, s.instrumentInfo.InstrumentSerial);
}

namespace {
std::string StampedLine(const std::string& text, const DateTimeStamp& stamp) {
    PrintLine line;
    // ZoneBreak pads with blanks to the next print zone, so the time starts in a column of its own
    // after the date.
    line.Item(text).Item(stamp.date).ZoneBreak().Item(stamp.time);
    return line.Str();
}
} // namespace

std::string StartUpLogLine(const std::string& sweepStatus, const DateTimeStamp& stamp) {
    return StampedLine("System Started: " + sweepStatus + ".  ", stamp);
}

std::string CalCompleteLogLine(const std::string& calStatus, const std::string& sweepStatus,
                               const DateTimeStamp& stamp) {
    return StampedLine("Cal complete: " + calStatus + " - " + sweepStatus + ". ", stamp);
}

std::string ShutDownLogLine(const std::string& sweepStatus, const DateTimeStamp& stamp) {
    return StampedLine("Shut down. " + sweepStatus + ". ", stamp);
}

std::string DiagnosticsStartedLogLine(const std::string& sweepStatus, const DateTimeStamp& stamp) {
    return StampedLine("Diagnostics Tests Started. " + sweepStatus + ". ", stamp);
}

std::string AppendLogLines(const std::string& path, const std::string& folder,
                           const std::vector<std::string>& lines) {
    std::string text;
    // All lines are joined into one text, so they are appended in a single write.
    for (const std::string& l : lines)
        text += l + "\r\n";
    AppendOutcome outcome = AppendFileText(path, text);
    // Only a missing folder is worth a second try: after a write that failed
    // part way (a full disk) the lines would stand in the log twice.
    if (AppendFoundNoFolder(outcome)) {
        // MakeFolder makes only the last folder of the path. Its own result is not checked; the
        // second append's outcome reports any failure.
        MakeFolder(folder);
        outcome = AppendFileText(path, text);
    }
    // This is the last attempt's outcome: "" when it succeeded.
    return DescribeAppendFailure(path, outcome);
}

std::string WriteStartUpLog(Session& s) {
    // The blank line before each start-up sets it apart from earlier entries.
    return AppendLogLines(SystemLogName(s), s.paths.UserDataDir,
                          {" ", StartUpLogLine(s.host.StatusPanel(5), NowDateTimeStamp())});
}

std::string WriteCalCompleteLog(Session& s) {
    return AppendLogLines(
        SystemLogName(s), s.paths.UserDataDir,
        {CalCompleteLogLine(s.host.StatusPanel(3), s.host.StatusPanel(5), NowDateTimeStamp())});
}

std::string WriteShutDownLog(Session& s) {
    // The shut-down line goes to the diagnostic log, and its folder is made if it is missing.
    return AppendLogLines(DiagnosticLogName(s), s.paths.DiagnosticDir,
                          {ShutDownLogLine(s.host.StatusPanel(5), NowDateTimeStamp())});
}

} // namespace vesk
