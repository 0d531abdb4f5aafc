#pragma once

#include "core/Clock.h"
#include "instrument/FtDriver.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <set>
#include <string>
#include <vector>

struct ftdi_context;

namespace vesk::test {

// One FTDI bridge on the scripted bus. Its serial side is `device`: what is
// written to the bridge goes to the device, and what the device sends waits
// in the chip's receive FIFO until the chip hands it to the host.
//
// The chip sends a bulk-in transfer when a full read chunk is waiting or
// when the oldest waiting byte has waited the latency timer; a read with
// nothing to hand over blocks for one latency period and returns 0 bytes, as
// a transfer carrying only the two modem-status bytes does. One read returns
// at most one chunk's payload: the chunk size less two status bytes per
// 64-byte full-speed packet (496 data bytes in a 512-byte chunk).
struct FakeBridge {
    // --- Identity ----------------------------------------------------------
    std::string manufacturer = "FTDI";
    std::string description{};
    std::string serial{};
    // False: the device descriptor names no serial number string at all
    // (index 0), so libftdi fails to read one, as on a bridge whose EEPROM
    // leaves it out.
    bool serialString = true;
    // Where it is plugged in: the bus and the ports from the root hub down.
    // Add() gives a bridge without ports one of its own on bus 1.
    std::uint8_t bus = 1;
    std::vector<std::uint8_t> ports{};
    std::uint8_t address = 0;
    // The instrument behind the bridge (may be null: nothing answers).
    FtDriver* device = nullptr;

    // --- Access ------------------------------------------------------------
    // False: the user may not open the device node, so neither its strings
    // nor the device itself can be had.
    bool accessible = true;
    // Another program holds the interface.
    bool claimedElsewhere = false;
    // The kernel's serial driver is bound to the interface (as it is to every
    // FTDI bridge after plugging in); it blocks a claim unless libftdi
    // detaches it first.
    bool kernelDriverBound = true;

    // --- Faults ------------------------------------------------------------
    // Every read (write) from now on fails with a negative return.
    bool readsFail = false;
    bool writesFail = false;
    // The next write calls take at most this many bytes each.
    std::deque<int> shortWrites{};
    // The chip refuses its reset request.
    bool resetFails = false;

    // --- The chip's state (power-on values) ---------------------------------
    int latencyMs = 16;
    int flowControl = 0; // SIO_DISABLE_FLOW_CTRL
    unsigned char xon = 0, xoff = 0;

    // --- Record ------------------------------------------------------------
    std::string written{};             // every byte the bridge took, in order
    std::vector<std::size_t> pieces{}; // size of every read that returned bytes
    int emptyReads = 0;                // reads that returned 0 bytes
    int resets = 0;                    // successful reset requests
    int opens = 0;                     // successful claims by this program

    // --- Bus state (kept by FakeFtdiBus) -----------------------------------
    bool plugged = true;
    std::int64_t enumeratedAtMs = 0; // listed from this time on
    ftdi_context* claimant = nullptr;
    FtHandle deviceHandle = 0;
    std::string fifo{}; // bytes in the chip, from fifoHead on
    std::size_t fifoHead = 0;
    struct Arrival {
        std::int64_t atMs;
        std::size_t end; // fifo offset just past the bytes that came then
    };
    std::deque<Arrival> arrivals{};
};

// The scripted USB bus that the libftdi functions of the test double work
// on. libftdi's C interface carries no user pointer, so the double reaches the
// bus through one pointer that the bus sets while it lives (one bus at a time).
// Time is the program's clock: the latency timer and re-enumeration run on it.
class FakeFtdiBus {
public:
    explicit FakeFtdiBus(Clock& clock);
    ~FakeFtdiBus();
    FakeFtdiBus(const FakeFtdiBus&) = delete;
    FakeFtdiBus& operator=(const FakeFtdiBus&) = delete;

    // Adds a bridge; the reference stays valid while the bus lives.
    FakeBridge& Add(FakeBridge bridge);

    // The cable comes out: the bridge leaves the bus, its FIFO is lost and
    // every transfer on a context that still holds it fails. (The device
    // behind it is the test's to unplug.)
    void Unplug(FakeBridge& bridge);
    // The cable goes back in: the bridge is listed again once it has
    // enumerated (after enumerateMs), as a new device: the old claim is dead,
    // the chip is at its power-on settings and the kernel's serial driver is
    // bound again.
    void Replug(FakeBridge& bridge);
    int enumerateMs = 500;

    // libusb cannot start (no USB subsystem): ftdi_new fails.
    bool libusbFails = false;

    // The context that holds the bridge, or null.
    const ftdi_context* Claimant(const FakeBridge& bridge) const { return bridge.claimant; }
    // Contexts created and not yet freed.
    int LiveContexts() const { return static_cast<int>(contexts_.size()); }

    // --- Used by the libftdi double --------------------------------------
    static FakeFtdiBus* Current();
    Clock& clock() { return clock_; }
    std::vector<FakeBridge*> Listed();
    FakeBridge* ClaimedBy(const ftdi_context* ctx);
    void Claim(FakeBridge& bridge, ftdi_context* ctx);
    void Release(FakeBridge& bridge);
    void Created(ftdi_context* ctx);
    void Freed(ftdi_context* ctx);
    // Takes what the device has sent by now into the chip's FIFO.
    void Pull(FakeBridge& bridge);
    // Bytes the chip would hand over now for a read of `payload` bytes.
    std::size_t Releasable(const FakeBridge& bridge, std::size_t payload) const;
    // Removes n bytes from the front of the FIFO into out (may be null).
    void Take(FakeBridge& bridge, unsigned char* out, std::size_t n);
    void ClearFifo(FakeBridge& bridge);

private:
    Clock& clock_;
    std::list<FakeBridge> bridges_;
    std::set<const ftdi_context*> contexts_;
    std::vector<unsigned char> scratch_;
};

} // namespace vesk::test
