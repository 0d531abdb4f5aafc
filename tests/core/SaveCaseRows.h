#pragma once

// The table of every way a save meets the path it is given, a row each, made
// in two files: the path itself (SaveCasesTest.cpp, which runs the table) and
// what the file has that a save keeps (SaveKeepsTest.cpp). Its set-ups are
// written in the scope of `SaveCaseRows`, which holds what both files use.

#include "SaveFixtures.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesk::test {

enum class Needs { Nothing, Root, Mount };

struct SaveCase {
    using SetUp = std::function<std::string(const fs::path&)>; // answers the path saved, or ""
    std::string what;
    SetUp setUp;
    std::string written; // the file that holds the new text after the save
    mode_t mode;         // its permission bits
    std::set<std::string> names;
    int error = 0;
    bool refused = false, inPlace = false, unreserved = false, partial = false;
    std::string failure = {}; // DescribeSaveFailure, "<file>" and "<folder>" for the file's
    ChildSave how = {};
    std::string holds = {};            // what `written` holds instead of the new text
    const std::string* text = nullptr; // the text saved, when not the short one
    Needs needs = Needs::Nothing;
    mode_t notPlain = 0;                               // refused as this, which the path stays
    bool keepsOwner = false;                           // in place to keep its owner
    std::optional<std::pair<uid_t, gid_t>> owner = {}; // `written`'s owner and group
    std::string acl = {};                              // `written`'s access list
    bool keepsNames = false;                           // in place to keep the file's other names
    bool appendOnly = false;                           // in place for an append-only folder
    bool temporaryName = false;                        // refused for a temporary's name
    std::string userAttribute = {}; // `written`'s "user.origin", where the case sets one
};

// What the set-ups of the rows use, kept for as long as the process runs.
struct SaveCaseRows {
    // The rows in table order: the path's, then KeptRows().
    static std::vector<SaveCase> AllRows();
    // The file's owner, group, access list, attributes and other names, an
    // append-only folder, and names of a temporary's form.
    static std::vector<SaveCase> KeptRows();

    // The mode a new file gets: 0666 less the user's umask.
    static inline const mode_t created = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    static inline const bool root = ::geteuid() == 0;
    static inline const uid_t nobody = 65534;
    // A temporary's suffix as this version names them.
    static inline const std::string random = ".vesk-save-0123456789abcdef";
    // A 300,000-byte file and a text longer than a 1 MB disk holds.
    static inline const std::string older = std::string(300000, 'o');
    static inline const std::string longer = [] {
        std::string text;
        for (int line = 0; text.size() < 1100000; ++line)
            text += std::to_string(line) + " 0.25 -0.5 0.125 0.75\n";
        return text;
    }();
    static inline const std::string unreservedText =
        ", and no room could be reserved to write the file itself (";
    static inline std::string& unmakeable = Made().unmakeable;
    static inline std::vector<fs::path>& mounted = Made().mounted;

    static void file(const fs::path& p, const std::string& text, mode_t mode) {
        std::ofstream(p, std::ios::binary) << text;
        fs::permissions(p, fs::perms(mode));
    }
    static void own(const fs::path& p, uid_t uid) {
        if (root && ::lchown(p.c_str(), uid, uid) != 0) ADD_FAILURE() << p << ": " << errno;
    }
    // A small file system of its own on the case's folder: a tmpfs of `size`
    // and `inodes`, or a ramfs, which cannot reserve room.
    static bool smallDisk(const fs::path& d, const char* type, const std::string& options) {
        if (::mount(type, d.c_str(), type, 0, (options + "mode=0755").c_str()) != 0) {
            unmakeable = std::string("mounting a ") + type + ": " + std::strerror(errno);
            return false;
        }
        mounted.push_back(d);
        return true;
    }
};

} // namespace vesk::test
