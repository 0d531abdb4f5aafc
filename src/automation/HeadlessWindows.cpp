// The library without windows: every window method answers at once.
#include "automation/ServerWindows.h"

namespace vesk {

namespace {

class HeadlessWindows final : public ServerWindows {
public:
    bool ShowModal(const std::string&) override { return false; }
};

} // namespace

std::unique_ptr<ServerWindows> MakeServerWindows(ServerState&) {
    return std::make_unique<HeadlessWindows>();
}

} // namespace vesk
