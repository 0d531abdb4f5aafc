#pragma once

#include "support/Leftovers.h"
#include "support/RemoveTree.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

namespace vesk::test {

// A fresh folder of its own under the tests' temporary folder, removed
// afterwards, also when the test is killed (kept when VESK_KEEP_TEST_FILES is
// set, to look at what a test wrote). Its name carries the running test's
// name and a unique suffix, so tests running side by side never share one.
class TempDir {
public:
    static bool Keep() {
        const char* keep = std::getenv("VESK_KEEP_TEST_FILES");
        return keep != nullptr && *keep != '\0';
    }

    TempDir() {
        std::string name = "vesk_";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
            name += std::string(info->test_suite_name()) + "_" + info->name() + "_";
        std::replace(name.begin(), name.end(), '/', '_');
        std::string pattern = (TestTempRoot() / (name + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "no temporary folder " << pattern;
        else if (!Keep())
            RemoveWhenKilled(pattern);
        path_ = pattern;
    }
    // A folder of it the test left unwritable goes too (RemoveTree.h);
    // what could not be removed stays named to the remover, which tries
    // again once the test's processes have ended.
    ~TempDir() {
        if (Keep()) return;
        std::error_code ec;
        RemoveTree(path_.string(), ec);
        std::error_code gone;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path_, gone)))
            Forget(path_.string());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // The path of `name` (a file or a relative path) inside the folder.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace vesk::test
