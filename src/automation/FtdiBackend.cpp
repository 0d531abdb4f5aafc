// The shipped library's backend: the real USB bridge on the steady clock.
#include "automation/ServerBackend.h"

#include "core/Clock.h"
#include "instrument/FtDriver.h"
#include "instrument/ftdi/FtdiDriver.h"

namespace vesk {

namespace {
class FtdiBackend final : public ServerBackend {
public:
    Clock& clock() override { return clock_; }
    FtDriver* driver() override { return &driver_; }

private:
    SteadyClock clock_;
    FtdiDriver driver_{clock_};
};
} // namespace

std::unique_ptr<ServerBackend> MakeServerBackend() {
    return std::make_unique<FtdiBackend>();
}

} // namespace vesk
