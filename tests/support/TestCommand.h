#pragma once

// Tests only: a command of any bytes. The program's commands come from the
// builders of instrument/Commands.h alone; a test of the link itself sends
// bytes no builder makes (a made-up command, an empty one, two commands run
// together) or speaks as a client whose command the builders do not know.

#include "instrument/Commands.h"

#include <string>
#include <utility>

namespace vesk {

struct TestCommand {
    static Command Of(std::string bytes) { return Command(std::move(bytes)); }
};

namespace test {

inline Command RawCommand(std::string bytes) {
    return TestCommand::Of(std::move(bytes));
}

} // namespace test
} // namespace vesk
