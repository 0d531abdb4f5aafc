#pragma once

// The Demo folder the program plays in demo mode: the replies of a virtual
// instrument recorded through the program's own start-up, plan upload and
// two-port sweep loop, and the four demonstrations' calibration files
// written by the program's own calibration-file writer.

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk {

// Whole two-port sweeps in every sweep file. The demo plays them in turn and
// starts again at the first, so a handful keeps the noise alive without
// making the folder large.
inline constexpr int kDemoSweepsPerFile = 4;
// The noise seed the build records with.
inline constexpr std::uint32_t kDemoDefaultSeed = 1;

// One display channel of a demonstration's calibration file.
struct DemoChannel {
    const char* parameter; // "S11", "S21", "S12", "S22"
    const char* format;    // "LogMag", "Phase", "Smith", "Group Delay", "TD", ...
    const char* units;     // "dB", "deg", "ns", "U", "mU"
    double refValue;       // in the channel's units
    int refPos;            // divisions from the top, 0 to 9
    double scale;          // per division
};

// What a demonstration measures and how it is shown first.
struct Demonstration {
    int set;            // 1 to 4, the DemoSelect option
    const char* device; // for messages
    double startHz;     // above 900 kHz: the demo has no raw sample blocks
    double stepHz;
    int points;
    int bandwidthIndex;                  // the IF bandwidth the calibration file starts with
    float levelDbm;                      // port 1 level, also the calibration's level
    const char* layout;                  // "all", "one", "one-two", "three-four"
    std::array<DemoChannel, 4> channels; // display channels 1 to 4
    // Time-domain settings (used by a "TD" channel): window, Kaiser order,
    // the displayed time axis (ns from the reference plane).
    const char* tdWindow;
    int kaiserBeta;
    double tdStartNs, tdStopNs;

    double StopHz() const { return startHz + stepHz * (points - 1); }
    double FreqHz(int k) const { return startHz + stepHz * k; }
};

// Demonstrations 1 (attenuator), 2 (band-pass filter), 3 (low-pass filter)
// and 4 (stepped impedance line in the time domain). Throws
// std::out_of_range for any other number.
const Demonstration& DemonstrationFor(int set);

// The files of a Demo folder by name, with their contents.
using DemoFiles = std::map<std::string, std::string>;

// Every file name of a complete Demo folder.
std::vector<std::string> DemoFileNames();

// The recording met a problem: the program showed a message, a reply did
// not come, or the instrument was left in an unexpected state.
class DemoRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Told of the scratch folder a recording makes below the temporary folder
// (`made` true) and again once it has removed it (`made` false), so that a
// caller that may be killed mid-recording (a test) can have it removed then.
// One watcher for the process; nullptr for none (the default).
using ScratchFolderWatcher = void (*)(const std::string& folder, bool made);
void WatchScratchFolders(ScratchFolderWatcher watcher);

// Records the whole folder in memory. The instrument's noise is seeded with
// `seed`, so the same seed gives the same bytes. Throws DemoRecordError.
DemoFiles RecordDemoFolder(std::uint32_t seed = kDemoDefaultSeed);

// Writes the files into `folder`, creating it when missing. Each file is
// written under a temporary name and renamed once complete, so a failed run
// never leaves a half-written file behind. Answers "" or what failed.
std::string WriteDemoFolder(const DemoFiles& files, const std::string& folder);

// Reply bytes as demo data text: decimal values 0 to 255 separated by
// commas, `perLine` values to a line, lines ended by CR LF.
std::string DemoDataText(const std::string& bytes, std::size_t perLine);
// The same for a list of replies, one reply per line.
std::string DemoDataText(const std::vector<std::string>& replies);

} // namespace vesk
