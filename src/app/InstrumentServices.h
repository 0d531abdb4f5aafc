#pragma once

#include "app/AppServices.h"

namespace vesk {

struct Session;

// The main window's services over the instrument link, the demo emulator,
// the plan upload and the sweep loops of this program. Windows of other
// subsystems stay unconnected here; the desktop's window layer adds them.
class InstrumentServices : public AppServices {
public:
    explicit InstrumentServices(Session& session);

    std::string OpenUSB(const std::string& description) override;
    std::string CloseUSB() override;
    std::string PurgeUSB() override;
    std::string SendUSB(const Command& command) override;
    std::string ReadUSB(std::int32_t count) override;
    bool CheckInstrument() override;
    bool WaitAck() override;
    void DemoInit() override;
    void DemoReset() override;
    void ResetSynthState() override;
    void SendSynthConfig() override;
    void ReadVCOCalTables() override;
    void ReadFactoryData() override;
    void InitFilterTables() override;
    void SetTriggerMode() override;
    void SetBandwidth() override;
    void SetBandwidthIndex(std::int32_t index) override;
    void SetCWMode(bool on, float ms) override;
    void ParkSource() override;
    void LoadFreqSweep() override;
    void MeasureS11() override;
    void MeasureS21() override;
    void MeasureS11S21() override;
    void MeasureAll() override;
    void ResetAveraging() override;
    void InterpolateHwCorrections(double start, double step, std::int32_t points) override;

protected:
    Session& session_;
};

} // namespace vesk
