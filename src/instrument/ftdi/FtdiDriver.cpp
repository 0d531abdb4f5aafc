#include "instrument/ftdi/FtdiDriver.h"
#include "instrument/FtDriver.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vesk {

// FTDI modes of the flow-control call beyond none and RTS/CTS.
namespace {
constexpr std::uint16_t kFtFlowDtrDsr = 0x0200;
constexpr std::uint16_t kFtFlowXonXoff = 0x0400;
// Bytes taken from the device per poll.
constexpr int kPollBytes = 4096;
constexpr std::size_t kStringBytes = 128;
} // namespace

struct FtdiDriver::Device {
    ftdi_context* ctx = nullptr;
    bool usbOpen = false;
    std::string name;
    FtOpenBy how = FtOpenBy::Description;
    // Tells this device from others: see DeviceKey.
    std::string key;
    // Bytes taken from the device but not yet handed to a reader: rx from
    // rxHead on. Readers advance rxHead; the space before it is given back
    // when the next poll appends, so a one-byte read costs no copying of the
    // rest. Empty whenever the device is not open.
    std::string rx;
    std::size_t rxHead = 0;

    std::size_t Waiting() const { return rx.size() - rxHead; }
    void Take(void* out, std::size_t n) {
        std::memcpy(out, rx.data() + rxHead, n);
        rxHead += n;
    }
    void ClearRx() {
        rx.clear();
        rxHead = 0;
    }
    // Time-outs in ms; 0 means a read returns what has arrived without waiting.
    std::uint32_t readTimeoutMs = 0;
    std::uint32_t writeTimeoutMs = 0;
    // Settings reapplied after a port cycle.
    std::uint32_t inSize = 0, outSize = 0;
    std::uint8_t latencyMs = 0;
    bool latencySet = false;
    std::uint16_t flowMode = kFtFlowNone;
    std::uint8_t xon = 0, xoff = 0;
    bool flowSet = false;

    ~Device() {
        if (ctx == nullptr) return;
        if (usbOpen) ftdi_usb_close(ctx);
        ftdi_free(ctx);
    }
};

namespace {

// libftdi's answer when the serial number string cannot be read.
constexpr int kSerialUnreadable = -9;

// The bridge's product description and serial number. A bridge whose
// descriptor names no serial number string (index 0, which libusb refuses
// to read) fails libftdi's read of them all; its description is read again
// alone and its serial number is "".
bool ReadStrings(ftdi_context* ctx, libusb_device* dev, char (&description)[kStringBytes],
                 char (&serial)[kStringBytes]) {
    const int r =
        ftdi_usb_get_strings(ctx, dev, nullptr, 0, description, kStringBytes, serial, kStringBytes);
    if (r == 0) return true;
    serial[0] = '\0';
    return r == kSerialUnreadable &&
           ftdi_usb_get_strings(ctx, dev, nullptr, 0, description, kStringBytes, nullptr, 0) == 0;
}

// Where the bridge is plugged in, as the kernel names it under
// /sys/bus/usb/devices ("port 1-4.2"), or by bus and address where libusb
// cannot tell the ports. It holds until the bridge is unplugged.
std::string BusPlace(libusb_device* dev) {
    const std::string bus = std::to_string(libusb_get_bus_number(dev));
    std::uint8_t ports[7] = {}; // USB allows at most 7 tiers below the root
    const int n = libusb_get_port_numbers(dev, ports, static_cast<int>(sizeof ports));
    if (n <= 0) return "bus " + bus + " address " + std::to_string(libusb_get_device_address(dev));
    std::string place = "port " + bus;
    for (int i = 0; i < n; ++i)
        place += (i == 0 ? '-' : '.') + std::to_string(ports[i]);
    return place;
}

// Opens the first bridge whose product description (or serial number) is
// exactly `name`, and tells which one it opened in `key`: its serial number,
// or where it is plugged in when it has none. Bridges whose strings cannot
// be read (no permission, busy) are passed over.
FtStatus OpenByName(ftdi_context* ctx, const std::string& name, FtOpenBy how, std::string& key) {
    if (name.empty()) return FtStatus::DeviceNotFound;
    ftdi_device_list* list = nullptr;
    // Vendor and product 0: every product ID libftdi knows for FTDI bridges.
    if (ftdi_usb_find_all(ctx, &list, 0, 0) < 0) return FtStatus::DeviceNotFound;

    FtStatus result = FtStatus::DeviceNotFound;
    for (ftdi_device_list* d = list; d != nullptr; d = d->next) {
        char description[kStringBytes] = {}, serial[kStringBytes] = {};
        if (!ReadStrings(ctx, d->dev, description, serial)) continue;
        const char* candidate = how == FtOpenBy::SerialNumber ? serial : description;
        if (name != candidate) continue;
        // libftdi's default detach mode takes the kernel's ftdi_sio driver
        // off this bridge as it opens it, so users need not unload ftdi_sio.
        if (ftdi_usb_open_dev(ctx, d->dev) == 0) {
            key = serial[0] != '\0' ? std::string(serial) : BusPlaceKey(BusPlace(d->dev));
            result = FtStatus::Ok;
            break;
        }
        // Found but claimed elsewhere (or by an earlier open of ours).
        result = FtStatus::DeviceNotOpened;
    }
    ftdi_list_free(&list);
    return result;
}

FtStatus FlowControl(ftdi_context* ctx, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) {
    int r = -1;
    switch (mode) {
    case kFtFlowNone:
        r = ftdi_setflowctrl(ctx, SIO_DISABLE_FLOW_CTRL);
        break;
    case kFtFlowRtsCts:
        r = ftdi_setflowctrl(ctx, SIO_RTS_CTS_HS);
        break;
    case kFtFlowDtrDsr:
        r = ftdi_setflowctrl(ctx, SIO_DTR_DSR_HS);
        break;
    case kFtFlowXonXoff:
        r = ftdi_setflowctrl_xonxoff(ctx, xon, xoff);
        break;
    default:
        return FtStatus::InvalidParameter;
    }
    return r < 0 ? FtStatus::IoError : FtStatus::Ok;
}

// Takes whatever the device has sent into the read-ahead buffer. False on a
// device error (unplugged, for instance).
bool Poll(FtdiDriver::Device& dev) {
    unsigned char chunk[kPollBytes];
    const int r = ftdi_read_data(dev.ctx, chunk, kPollBytes);
    if (r < 0) return false;
    if (r == 0) return true;
    if (dev.rxHead != 0) {
        dev.rx.erase(0, dev.rxHead);
        dev.rxHead = 0;
    }
    dev.rx.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(r));
    return true;
}

int TimeoutArg(std::uint32_t ms) {
    return static_cast<int>(std::min<std::uint32_t>(ms, 0x7FFFFFFF));
}

void Reapply(FtdiDriver::Device& dev) {
    if (dev.writeTimeoutMs != 0) dev.ctx->usb_write_timeout = TimeoutArg(dev.writeTimeoutMs);
    if (dev.inSize != 0) ftdi_read_data_set_chunksize(dev.ctx, dev.inSize);
    if (dev.outSize != 0) ftdi_write_data_set_chunksize(dev.ctx, dev.outSize);
    if (dev.latencySet) ftdi_set_latency_timer(dev.ctx, dev.latencyMs);
    if (dev.flowSet) FlowControl(dev.ctx, dev.flowMode, dev.xon, dev.xoff);
}

} // namespace

FtdiDriver::FtdiDriver(Clock& clock) : clock_(clock) {}

FtdiDriver::~FtdiDriver() = default;

FtdiDriver::Device* FtdiDriver::Find(FtHandle handle) {
    // The link uses one handle for thousands of calls in a row.
    if (handle == lastHandle_ && lastDevice_ != nullptr) return lastDevice_;
    auto it = devices_.find(handle);
    if (it == devices_.end()) return nullptr;
    lastHandle_ = handle;
    lastDevice_ = it->second.get();
    return lastDevice_;
}

FtStatus FtdiDriver::OpenEx(const std::string& nameOrSerial, FtOpenBy how, FtHandle& handle) {
    auto dev = std::make_unique<Device>();
    // Fails when libusb cannot start (no USB subsystem): no device then.
    dev->ctx = ftdi_new();
    if (dev->ctx == nullptr) return FtStatus::DeviceNotFound;
    const FtStatus st = OpenByName(dev->ctx, nameOrSerial, how, dev->key);
    if (st != FtStatus::Ok) return st;
    dev->usbOpen = true;
    dev->name = nameOrSerial;
    dev->how = how;
    handle = nextHandle_++;
    devices_[handle] = std::move(dev);
    return FtStatus::Ok;
}

FtStatus FtdiDriver::Close(FtHandle handle) {
    auto it = devices_.find(handle);
    if (it == devices_.end()) return FtStatus::InvalidHandle;
    if (it->second.get() == lastDevice_) lastDevice_ = nullptr;
    devices_.erase(it); // the Device closes and frees its context
    return FtStatus::Ok;
}

FtStatus FtdiDriver::Read(FtHandle handle, void* buffer, std::uint32_t count,
                          std::uint32_t& returned) {
    // The sweep's one-byte reads mostly find their byte waiting: served here
    // without a map look-up, the clock or a poll (bytes wait only on an open
    // device).
    Device* dev = handle == lastHandle_ ? lastDevice_ : nullptr;
    if (dev != nullptr && count == 1 && dev->Waiting() != 0) {
        *static_cast<char*>(buffer) = dev->rx[dev->rxHead++];
        returned = 1;
        return FtStatus::Ok;
    }
    return ReadWaiting(handle, buffer, count, returned);
}

FtStatus FtdiDriver::ReadWaiting(FtHandle handle, void* buffer, std::uint32_t count,
                                 std::uint32_t& returned) {
    returned = 0;
    Device* dev = Find(handle);
    if (dev == nullptr) return FtStatus::InvalidHandle;
    if (!dev->usbOpen) return FtStatus::IoError;

    FtStatus st = FtStatus::Ok;
    if (dev->Waiting() < count) {
        const std::int64_t deadline = clock_.NowMs() + dev->readTimeoutMs;
        while (dev->Waiting() < count) {
            if (!Poll(*dev)) {
                st = FtStatus::IoError;
                break;
            }
            if (dev->Waiting() >= count) break;
            const std::int64_t now = clock_.NowMs();
            if (now >= deadline) break;
            clock_.WaitUntilMs(std::min(now + 1, deadline));
        }
    }
    returned = static_cast<std::uint32_t>(std::min<std::size_t>(count, dev->Waiting()));
    if (returned != 0) dev->Take(buffer, returned);
    return st;
}

FtStatus FtdiDriver::Write(FtHandle handle, const void* buffer, std::uint32_t count,
                           std::uint32_t& written) {
    written = 0;
    Device* dev = Find(handle);
    if (dev == nullptr) return FtStatus::InvalidHandle;
    if (!dev->usbOpen) return FtStatus::IoError;
    const int r = ftdi_write_data(dev->ctx, static_cast<const unsigned char*>(buffer),
                                  static_cast<int>(std::min<std::uint32_t>(count, 0x7FFFFFFF)));
    if (r < 0) return FtStatus::IoError;
    written = static_cast<std::uint32_t>(r);
    return FtStatus::Ok;
}

FtStatus FtdiDriver::SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) {
    Device* dev = Find(handle);
    if (dev == nullptr) return FtStatus::InvalidHandle;
    dev->readTimeoutMs = readMs;
    dev->writeTimeoutMs = writeMs;
    if (dev->usbOpen && writeMs != 0) dev->ctx->usb_write_timeout = TimeoutArg(writeMs);
    return FtStatus::Ok;
}

FtStatus FtdiDriver::SetUSBParameters(FtHandle handle, std::uint32_t inSize,
                                      std::uint32_t outSize) {
    Device* dev = Find(handle);
    if (dev == nullptr) return FtStatus::InvalidHandle;
    if (!dev->usbOpen) return FtStatus::IoError;
    if (ftdi_read_data_set_chunksize(dev->ctx, inSize) < 0 ||
        ftdi_write_data_set_chunksize(dev->ctx, outSize) < 0)
        return FtStatus::IoError;
    dev->inSize = inSize;
    dev->outSize = outSize;
    return FtStatus::Ok;
}

FtStatus FtdiDriver::SetLatencyTimer(FtHandle handle, std::uint8_t ms) {
    Device* dev = Find(handle);
    if (dev == nullptr) return FtStatus::InvalidHandle;
    if (!dev->usbOpen) return FtStatus::IoError;
    if (ms == 0) return FtStatus::InvalidParameter;
    if (ftdi_set_latency_timer(dev->ctx, ms) < 0) return FtStatus::IoError;
    dev->latencyMs = ms;
    dev->latencySet = true;
    return FtStatus::Ok;
}

FtStatus FtdiDriver::SetFlowControl(FtHandle handle, std::uint16_t mode, std::uint8_t xon,
                                    std::uint8_t xoff) {
    Device* dev = Find(handle);
    if (dev == nullptr) return FtStatus::InvalidHandle;
    if (!dev->usbOpen) return FtStatus::IoError;
    const FtStatus st = FlowControl(dev->ctx, mode, xon, xoff);
    if (st == FtStatus::Ok) {
        dev->flowMode = mode;
        dev->xon = xon;
        dev->xoff = xoff;
        dev->flowSet = true;
    }
    return st;
}

FtStatus FtdiDriver::GetQueueStatus(FtHandle handle, std::uint32_t& count) {
    count = 0;
    Device* dev = Find(handle);
    if (dev == nullptr) return FtStatus::InvalidHandle;
    if (!dev->usbOpen) return FtStatus::IoError;
    // One poll and no waiting of our own (libftdi's transfer takes at most a
    // latency period when nothing has come): the sweep loops ask this between
    // points.
    if (!Poll(*dev)) return FtStatus::IoError;
    count = static_cast<std::uint32_t>(std::min<std::size_t>(dev->Waiting(), 0xFFFFFFFFu));
    return FtStatus::Ok;
}

FtStatus FtdiDriver::Purge(FtHandle handle, std::uint32_t mask) {
    Device* dev = Find(handle);
    if (dev == nullptr) return FtStatus::InvalidHandle;
    if (!dev->usbOpen) return FtStatus::IoError;
    if (mask & kFtPurgeRx) {
        dev->ClearRx();
        if (ftdi_tciflush(dev->ctx) < 0) return FtStatus::IoError;
    }
    if ((mask & kFtPurgeTx) && ftdi_tcoflush(dev->ctx) < 0) return FtStatus::IoError;
    return FtStatus::Ok;
}

FtStatus FtdiDriver::CyclePort(FtHandle handle) {
    Device* dev = Find(handle);
    if (dev == nullptr) return FtStatus::InvalidHandle;
    if (dev->usbOpen) {
        ftdi_usb_reset(dev->ctx);
        ftdi_usb_close(dev->ctx);
        dev->usbOpen = false;
    }
    dev->ClearRx();
    if (OpenByName(dev->ctx, dev->name, dev->how, dev->key) != FtStatus::Ok)
        return FtStatus::IoError;
    dev->usbOpen = true;
    Reapply(*dev);
    return FtStatus::Ok;
}

std::string FtdiDriver::DeviceKey(FtHandle handle) {
    const Device* dev = Find(handle);
    return dev != nullptr && dev->usbOpen ? dev->key : std::string{};
}

} // namespace vesk
