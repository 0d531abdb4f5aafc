#pragma once

// The enhancement dialog's embedding-network loader: a Touchstone file read
// through the program's one Touchstone tokenizer, its pairs turned into real
// and imaginary parts, referred to 50 ohm, and resampled by the dialog's
// spline pair onto the sweep plan into the port's EmbeddingNetworks arrays.

#include "core/saveload/FileRead.h"

#include <optional>
#include <string>

namespace vesk {

struct Session;

// Reads the network of `port` (0: port 1, 1: port 2) from the named file.
// Answers nothing on success, else the failure's description; on failure
// the port's arrays and kept rows are left as they were. `stop` is asked
// during a long read of the file (`ReadFileContents`).
std::optional<std::string> ReadNetworkFile(Session& session, int port, const std::string& path,
                                           const FileReadStop& stop = {});
// Asks for the file and reads it; a cancel or a failure (shown as "Invalid
// data. Check data is in Touchstone format." and its description) unticks
// the port's box and clears its loaded flag. Answers whether it loaded.
bool LoadPortNetwork(Session& session, int port);
// "Port 1 network" (Check1) or "Port 2 network" (Check2) set to `value`:
// ticking loads the port's network; with neither network loaded the
// de-embedding switches off.
void NetworkBox_Click(Session& session, int port, int value);
// A new sweep plan is in force: every loaded network is resampled onto it,
// so no array keeps values computed for the old plan's points.
void NetworksFollowPlan(Session& session);

// The pair converters: magnitude (or dB) and angle in degrees to real and
// imaginary parts.
void MagAngleToRI(double magnitude, double angle, double& re, float& im);
void DbAngleToRI(double db, double angle, double& re, float& im);

} // namespace vesk
