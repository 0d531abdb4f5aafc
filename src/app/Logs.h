#pragma once

// The two logs of the desktop program, both named by the instrument serial
// ("0123-logfile.txt"): the system log in the user data folder and the
// diagnostic log in its Diagnostic folder. Lines end with CR LF.

#include "core/DateTimeStamp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

struct Session;

// folderPath (ending with "/") + the serial formatted "0000" + "-logfile.txt".
std::string LogFileNameFor(const std::string& folderPath, std::int32_t serial);
std::string SystemLogName(const Session& session);
std::string DiagnosticLogName(const Session& session);

// The event lines: text, the sweep status (status panel 5), the date, blanks
// to the next 14-character print zone, then the time.
std::string StartUpLogLine(const std::string& sweepStatus, const DateTimeStamp& stamp);
std::string CalCompleteLogLine(const std::string& calStatus, const std::string& sweepStatus,
                               const DateTimeStamp& stamp);
std::string ShutDownLogLine(const std::string& sweepStatus, const DateTimeStamp& stamp);
std::string DiagnosticsStartedLogLine(const std::string& sweepStatus, const DateTimeStamp& stamp);

// Appends the lines (CR LF added to each). When the first attempt finds
// the folder missing, the folder is created and the lines are appended once
// more; no other failure is tried again. Answers "" or the description of
// the last failure.
std::string AppendLogLines(const std::string& path, const std::string& folder,
                           const std::vector<std::string>& lines);

// The system log's lines of a start-up and of an applied calibration, and
// the diagnostic log's shut-down line, written from the status panels.
std::string WriteStartUpLog(Session& session);
std::string WriteCalCompleteLog(Session& session);
std::string WriteShutDownLog(Session& session);

} // namespace vesk
