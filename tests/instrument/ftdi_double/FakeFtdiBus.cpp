// The libftdi1 functions that the USB backend calls, answered by the scripted
// bus instead of real hardware. Return codes and side effects follow
// libftdi 1.5 (Debian's libftdi1-dev): the same negative codes for the same
// failures, the context fields it keeps (time-outs, chunk sizes, packet size,
// the kernel-driver detach mode), and the default of detaching the kernel's
// serial driver when a device is opened.

#include "FakeFtdiBus.h"
#include "instrument/FtDriver.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {
// libftdi's defaults for a new context, and the chip's power-on latency.
constexpr unsigned int kDefaultChunk = 4096;
constexpr unsigned int kFullSpeedPacket = 64;
constexpr int kDefaultUsbTimeoutMs = 5000;
constexpr int kPowerOnLatencyMs = 16;
} // namespace

namespace vesk::test {

namespace {
// The bus the libftdi functions work on; set while a FakeFtdiBus lives.
FakeFtdiBus* current = nullptr;
} // namespace

FakeFtdiBus::FakeFtdiBus(Clock& clock) : clock_(clock) {
    current = this;
}

FakeFtdiBus::~FakeFtdiBus() {
    if (current == this) current = nullptr;
}

FakeFtdiBus* FakeFtdiBus::Current() {
    return current;
}

FakeBridge& FakeFtdiBus::Add(FakeBridge bridge) {
    // Root ports 1, 2, 3 ... in the order the bridges are added; addresses
    // from 2 on (the root hub has 1).
    const auto n = static_cast<std::uint8_t>(bridges_.size() + 1);
    if (bridge.ports.empty()) bridge.ports = {n};
    if (bridge.address == 0) bridge.address = static_cast<std::uint8_t>(n + 1);
    bridges_.push_back(std::move(bridge));
    return bridges_.back();
}

void FakeFtdiBus::Unplug(FakeBridge& b) {
    // The claim stays until the program closes its context; every transfer
    // on it fails meanwhile.
    ClearFifo(b);
    b.plugged = false;
}

void FakeFtdiBus::Replug(FakeBridge& b) {
    if (b.plugged) return;
    // The replugged bridge is a new device: the old context's claim is dead.
    if (b.claimant != nullptr) Release(b);
    b.plugged = true;
    b.enumeratedAtMs = clock_.NowMs() + enumerateMs;
    b.latencyMs = kPowerOnLatencyMs;
    b.flowControl = SIO_DISABLE_FLOW_CTRL;
    b.xon = b.xoff = 0;
    b.kernelDriverBound = true;
}

std::vector<FakeBridge*> FakeFtdiBus::Listed() {
    std::vector<FakeBridge*> out;
    const std::int64_t now = clock_.NowMs();
    for (FakeBridge& b : bridges_)
        if (b.plugged && now >= b.enumeratedAtMs) out.push_back(&b);
    return out;
}

FakeBridge* FakeFtdiBus::ClaimedBy(const ftdi_context* ctx) {
    for (FakeBridge& b : bridges_)
        if (b.claimant == ctx) return &b;
    return nullptr;
}

void FakeFtdiBus::Claim(FakeBridge& b, ftdi_context* ctx) {
    b.claimant = ctx;
    ++b.opens;
}

void FakeFtdiBus::Release(FakeBridge& b) {
    if (b.device != nullptr && b.deviceHandle != 0) b.device->Close(b.deviceHandle);
    b.deviceHandle = 0;
    b.claimant = nullptr;
}

void FakeFtdiBus::Created(ftdi_context* ctx) {
    contexts_.insert(ctx);
}

void FakeFtdiBus::Freed(ftdi_context* ctx) {
    contexts_.erase(ctx);
}

void FakeFtdiBus::Pull(FakeBridge& b) {
    if (b.device == nullptr || b.deviceHandle == 0) return;
    std::uint32_t waiting = 0;
    if (b.device->GetQueueStatus(b.deviceHandle, waiting) != FtStatus::Ok || waiting == 0) return;
    scratch_.resize(waiting);
    std::uint32_t got = 0;
    b.device->Read(b.deviceHandle, scratch_.data(), waiting, got);
    if (got == 0) return;
    b.fifo.append(reinterpret_cast<const char*>(scratch_.data()), got);
    b.arrivals.push_back({clock_.NowMs(), b.fifo.size()});
}

std::size_t FakeFtdiBus::Releasable(const FakeBridge& b, std::size_t payload) const {
    const std::size_t waiting = b.fifo.size() - b.fifoHead;
    if (waiting == 0) return 0;
    if (waiting >= payload) return waiting;
    // Everything goes once the oldest byte has waited the latency timer.
    return clock_.NowMs() - b.arrivals.front().atMs >= b.latencyMs ? waiting : 0;
}

void FakeFtdiBus::Take(FakeBridge& b, unsigned char* out, std::size_t n) {
    if (out != nullptr) std::memcpy(out, b.fifo.data() + b.fifoHead, n);
    b.fifoHead += n;
    while (!b.arrivals.empty() && b.arrivals.front().end <= b.fifoHead)
        b.arrivals.pop_front();
    if (b.fifoHead == b.fifo.size()) ClearFifo(b);
}

void FakeFtdiBus::ClearFifo(FakeBridge& b) {
    b.fifo.clear();
    b.fifoHead = 0;
    b.arrivals.clear();
}

} // namespace vesk::test

// ---------------------------------------------------------------------------
// The libftdi functions.

using vesk::FtOpenBy;
using vesk::FtStatus;
using vesk::test::FakeBridge;
using vesk::test::FakeFtdiBus;

namespace {

FakeBridge* FromDev(libusb_device* dev) {
    return reinterpret_cast<FakeBridge*>(dev);
}

libusb_device* ToDev(FakeBridge* b) {
    return reinterpret_cast<libusb_device*>(b);
}

// The bridge a context has open, when the bus still has it.
FakeBridge* Open(ftdi_context* ftdi) {
    FakeFtdiBus* bus = FakeFtdiBus::Current();
    if (ftdi == nullptr || bus == nullptr) return nullptr;
    return bus->ClaimedBy(ftdi);
}

// Data bytes in one read chunk: each 64-byte packet starts with two modem
// status bytes.
std::size_t Payload(const ftdi_context* ftdi) {
    const unsigned int chunk = ftdi->readbuffer_chunksize;
    const unsigned int packets = (chunk + kFullSpeedPacket - 1) / kFullSpeedPacket;
    return std::max<std::size_t>(1, chunk - std::min(chunk, 2 * packets));
}

void CopyString(char* out, int len, const std::string& s) {
    if (out != nullptr && len > 0)
        std::snprintf(out, static_cast<std::size_t>(len), "%s", s.c_str());
}

} // namespace

extern "C" {

ftdi_context* ftdi_new(void) {
    FakeFtdiBus* bus = FakeFtdiBus::Current();
    if (bus == nullptr || bus->libusbFails) return nullptr;
    auto* ftdi = new ftdi_context{};
    ftdi->usb_read_timeout = kDefaultUsbTimeoutMs;
    ftdi->usb_write_timeout = kDefaultUsbTimeoutMs;
    ftdi->type = TYPE_BM;
    ftdi->baudrate = -1;
    ftdi->readbuffer_chunksize = kDefaultChunk;
    ftdi->writebuffer_chunksize = kDefaultChunk;
    ftdi->max_packet_size = 0;
    ftdi->interface = 0;
    ftdi->index = INTERFACE_A;
    ftdi->in_ep = 0x02;
    ftdi->out_ep = 0x81;
    ftdi->module_detach_mode = AUTO_DETACH_SIO_MODULE;
    bus->Created(ftdi);
    return ftdi;
}

void ftdi_free(ftdi_context* ftdi) {
    if (ftdi == nullptr) return;
    if (FakeFtdiBus* bus = FakeFtdiBus::Current()) {
        if (FakeBridge* b = bus->ClaimedBy(ftdi)) bus->Release(*b);
        bus->Freed(ftdi);
    }
    delete ftdi;
}

int ftdi_usb_find_all(ftdi_context* ftdi, ftdi_device_list** devlist, int, int) {
    FakeFtdiBus* bus = FakeFtdiBus::Current();
    if (ftdi == nullptr || devlist == nullptr || bus == nullptr) return -3;
    *devlist = nullptr;
    ftdi_device_list** tail = devlist;
    int count = 0;
    for (FakeBridge* b : bus->Listed()) {
        *tail = new ftdi_device_list{nullptr, ToDev(b)};
        tail = &(*tail)->next;
        ++count;
    }
    return count;
}

void ftdi_list_free(ftdi_device_list** devlist) {
    if (devlist == nullptr) return;
    for (ftdi_device_list* d = *devlist; d != nullptr;) {
        ftdi_device_list* next = d->next;
        delete d;
        d = next;
    }
    *devlist = nullptr;
}

int ftdi_usb_get_strings(ftdi_context* ftdi, libusb_device* dev, char* manufacturer, int mnf_len,
                         char* description, int desc_len, char* serial, int serial_len) {
    if (ftdi == nullptr || dev == nullptr) return -1;
    const FakeBridge* b = FromDev(dev);
    if (!b->plugged || !b->accessible) return -4; // libusb_open() failed
    CopyString(manufacturer, mnf_len, b->manufacturer);
    CopyString(description, desc_len, b->description);
    // libusb refuses to read string 0, and libftdi gives up on all three.
    if (serial != nullptr && !b->serialString) return -9;
    CopyString(serial, serial_len, b->serial);
    return 0;
}

int ftdi_usb_open_dev(ftdi_context* ftdi, libusb_device* dev) {
    FakeFtdiBus* bus = FakeFtdiBus::Current();
    if (ftdi == nullptr || bus == nullptr) return -8;
    FakeBridge* b = FromDev(dev);
    if (!b->plugged || !b->accessible) return -4; // libusb_open() failed
    if (ftdi->module_detach_mode == AUTO_DETACH_SIO_MODULE && !b->claimedElsewhere)
        b->kernelDriverBound = false;
    // unable to claim usb device. Make sure the default FTDI driver is not in use
    if (b->claimedElsewhere || b->kernelDriverBound || b->claimant != nullptr) return -5;
    if (b->device != nullptr) {
        vesk::FtHandle h = 0;
        if (b->device->OpenEx(b->description, FtOpenBy::Description, h) != FtStatus::Ok) return -4;
        b->deviceHandle = h;
    }
    bus->Claim(*b, ftdi);
    bus->ClearFifo(*b);
    ftdi->max_packet_size = kFullSpeedPacket;
    return 0;
}

int ftdi_usb_close(ftdi_context* ftdi) {
    FakeFtdiBus* bus = FakeFtdiBus::Current();
    if (ftdi == nullptr) return -3;
    FakeBridge* b = Open(ftdi);
    if (b == nullptr || bus == nullptr) return 0;
    // Releasing the interface of a device that has gone fails; the context
    // is closed all the same.
    const int rc = b->plugged ? 0 : -1;
    bus->Release(*b);
    return rc;
}

int ftdi_usb_reset(ftdi_context* ftdi) {
    FakeFtdiBus* bus = FakeFtdiBus::Current();
    FakeBridge* b = Open(ftdi);
    if (b == nullptr) return -2;                 // USB device unavailable
    if (!b->plugged || b->resetFails) return -1; // FTDI reset failed
    bus->Pull(*b);
    bus->ClearFifo(*b);
    b->latencyMs = kPowerOnLatencyMs;
    b->flowControl = SIO_DISABLE_FLOW_CTRL;
    b->xon = b->xoff = 0;
    ++b->resets;
    return 0;
}

int ftdi_tciflush(ftdi_context* ftdi) {
    FakeFtdiBus* bus = FakeFtdiBus::Current();
    FakeBridge* b = Open(ftdi);
    if (b == nullptr) return -2;
    if (!b->plugged) return -1;
    bus->Pull(*b);
    bus->ClearFifo(*b);
    return 0;
}

int ftdi_tcoflush(ftdi_context* ftdi) {
    // Writes reach the device at once: nothing waits to be flushed.
    const FakeBridge* b = Open(ftdi);
    if (b == nullptr) return -2;
    return b->plugged ? 0 : -1;
}

int ftdi_read_data(ftdi_context* ftdi, unsigned char* buf, int size) {
    FakeFtdiBus* bus = FakeFtdiBus::Current();
    FakeBridge* b = Open(ftdi);
    if (b == nullptr) return -666;              // USB device unavailable
    if (!b->plugged || b->readsFail) return -1; // usb bulk read failed
    if (size <= 0) return 0;
    const std::size_t payload = Payload(ftdi);
    bus->Pull(*b);
    std::size_t ready = bus->Releasable(*b, payload);
    if (ready == 0) {
        // The transfer waits for the chip's next packet: the latency timer
        // of the oldest waiting byte, or a status-only packet after one
        // latency period.
        vesk::Clock& clock = bus->clock();
        const std::int64_t due = b->arrivals.empty() ? clock.NowMs() + b->latencyMs
                                                     : b->arrivals.front().atMs + b->latencyMs;
        clock.WaitUntilMs(due);
        bus->Pull(*b);
        ready = bus->Releasable(*b, payload);
    }
    const std::size_t n = std::min({ready, payload, static_cast<std::size_t>(size)});
    if (n == 0) {
        ++b->emptyReads;
        return 0;
    }
    bus->Take(*b, buf, n);
    b->pieces.push_back(n);
    return static_cast<int>(n);
}

int ftdi_write_data(ftdi_context* ftdi, const unsigned char* buf, int size) {
    FakeBridge* b = Open(ftdi);
    if (b == nullptr) return -666;
    if (!b->plugged || b->writesFail) return -1; // usb bulk write failed
    if (size <= 0) return 0;
    int n = size;
    if (!b->shortWrites.empty()) {
        n = std::clamp(b->shortWrites.front(), 0, size);
        b->shortWrites.pop_front();
    }
    if (n == 0) return 0;
    if (b->device != nullptr) {
        std::uint32_t taken = 0;
        if (b->device->Write(b->deviceHandle, buf, static_cast<std::uint32_t>(n), taken) !=
            FtStatus::Ok)
            return -1;
    }
    b->written.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    return n;
}

int ftdi_read_data_set_chunksize(ftdi_context* ftdi, unsigned int chunksize) {
    if (ftdi == nullptr) return -1;
    ftdi->readbuffer_chunksize = chunksize;
    return 0;
}

int ftdi_write_data_set_chunksize(ftdi_context* ftdi, unsigned int chunksize) {
    if (ftdi == nullptr) return -1;
    ftdi->writebuffer_chunksize = chunksize;
    return 0;
}

int ftdi_set_latency_timer(ftdi_context* ftdi, unsigned char latency) {
    if (latency < 1) return -1; // latency out of range
    FakeBridge* b = Open(ftdi);
    if (b == nullptr) return -3;
    if (!b->plugged) return -2;
    b->latencyMs = latency;
    return 0;
}

int ftdi_setflowctrl(ftdi_context* ftdi, int flowctrl) {
    FakeBridge* b = Open(ftdi);
    if (b == nullptr) return -2;
    if (!b->plugged) return -1;
    b->flowControl = flowctrl;
    return 0;
}

int ftdi_setflowctrl_xonxoff(ftdi_context* ftdi, unsigned char xon, unsigned char xoff) {
    FakeBridge* b = Open(ftdi);
    if (b == nullptr) return -2;
    if (!b->plugged) return -1;
    b->flowControl = SIO_XON_XOFF_HS;
    b->xon = xon;
    b->xoff = xoff;
    return 0;
}

// The libusb functions the backend calls on a listed device.

uint8_t libusb_get_bus_number(libusb_device* dev) {
    return FromDev(dev)->bus;
}

uint8_t libusb_get_device_address(libusb_device* dev) {
    return FromDev(dev)->address;
}

int libusb_get_port_numbers(libusb_device* dev, uint8_t* port_numbers, int port_numbers_len) {
    const std::vector<std::uint8_t>& ports = FromDev(dev)->ports;
    if (port_numbers_len <= 0) return LIBUSB_ERROR_INVALID_PARAM;
    if (static_cast<int>(ports.size()) > port_numbers_len) return LIBUSB_ERROR_OVERFLOW;
    std::copy(ports.begin(), ports.end(), port_numbers);
    return static_cast<int>(ports.size());
}

} // extern "C"
