#pragma once

#include <string>

namespace vesk {

// The description a failed file or folder operation is reported with, from
// its errno value: "File not found", "Path not found", "Permission denied",
// "Disk full", ... reading tells a missing file from a missing folder.
std::string DescribeFileError(int err, bool reading);

// The same description after what failed and on what, so that the user can
// tell which of the program's folders and files it was:
// "Cannot create folder /home/u/Documents: Permission denied".
std::string DescribePathError(const std::string& failed, const std::string& path, int err,
                              bool reading);

} // namespace vesk
