#pragma once

#include <string>

namespace vesk {

// The description a failed file or folder operation is reported with, from
// its errno value: "File not found", "Path not found", "Permission denied",
// "Disk full", ... reading tells a missing file from a missing folder.
std::string DescribeFileError(int err, bool reading);

} // namespace vesk
