#pragma once

// The C locale of the process switched to one whose decimal point is a
// comma, for a scope's life. The tests' build makes one (de_DE, in the
// folder VESK_TEST_LOCPATH names; tests/CMakeLists.txt), so under CTest the
// switch is expected to work and a failure to make it fails the test;
// run otherwise, a comma locale the system has installed is taken, if any.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include <stdlib.h>

namespace vesk::test {

class CommaCLocale {
public:
    CommaCLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {
        if (const char* built = std::getenv("VESK_TEST_LOCPATH")) {
            // Only while the locale is read in: LOCPATH keeps every later
            // setlocale away from the system's locales.
            const char* was = std::getenv("LOCPATH");
            const std::string old = was ? was : "";
            ::setenv("LOCPATH", built, 1);
            inForce_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
            if (was)
                ::setenv("LOCPATH", old.c_str(), 1);
            else
                ::unsetenv("LOCPATH");
            if (!inForce_)
                ADD_FAILURE() << "the build's comma locale de_DE.UTF-8 in " << built
                              << " cannot be used (target vesk_test_locale)";
            return;
        }
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8"})
            if (std::setlocale(LC_ALL, name)) {
                inForce_ = true;
                return;
            }
    }
    ~CommaCLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    CommaCLocale(const CommaCLocale&) = delete;
    CommaCLocale& operator=(const CommaCLocale&) = delete;

    bool InForce() const { return inForce_; }

private:
    std::string saved_;
    bool inForce_ = false;
};

} // namespace vesk::test
