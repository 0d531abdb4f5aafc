#pragma once

#include "automation/Variant.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk {

class ServerState;

// Why the library refused a call before running it.
enum class Refusal {
    UnknownMethod = -1,
    WrongArgumentCount = -2,
    WrongThread = -3,
    Busy = -4,
    NoUi = -5,
    BufferTooSmall = -6,
};

// A call the library did not run: used from another thread than the one
// that created the object, or made while a call of the same thread is still
// running (re-entered from a callback).
class InterfaceRefusal : public std::runtime_error {
public:
    InterfaceRefusal(Refusal why, const std::string& what) : std::runtime_error(what), why(why) {}
    Refusal why;
};

// The automation class. Every object created on one thread shares that
// thread's state (instrument link, plan, calibration, traces, limits), and
// may be used only on that thread. Results are texts, failed calls are
// RuntimeError (number, source, description).
class VeskVNA_2 {
public:
    VeskVNA_2();
    ~VeskVNA_2();
    VeskVNA_2(const VeskVNA_2&) = delete;
    VeskVNA_2& operator=(const VeskVNA_2&) = delete;

    // ---- The methods, in slot order ------------------------------------------
    // Clients reach them by name or slot through the late binding's table
    // (kMethods in VeskVNA_2.cpp, written from the Python package's METHODS,
    // the one list of their slots).
    std::string DLLVer();
    std::int32_t FND();
    std::int32_t FNDSN(const std::string& SN);
    std::string CloseVNA();
    std::string InsDiag();
    std::string ResetErr();
    std::string InitVar();
    std::string SelectKit(const std::string& FileName, std::int16_t port);
    void SelectSigGen();
    std::string SetSigGen(const Variant& Mode, const Variant& P1, const Variant& P2);
    std::string SetKit(const std::string& name, const std::string& Ksex, const Variant& Koff,
                       const Variant& Koff2, const Variant& CF0, const Variant& CF1,
                       const Variant& CF2, const Variant& CF3, const Variant& ShortL,
                       const Variant& OffLoss1, const Variant& OffLoss2, std::int16_t port,
                       const Variant& MData, const std::string& FileName, const Variant& TData,
                       const std::string& FileName2);
    std::string SelectCal(const std::string& FileName);
    Variant SetCWmode(const Variant& f, const Variant& i, const Variant& U, const Variant& T);
    std::string SetFreqPlan(const Variant& Fstart, const Variant& Fstep, const Variant& i,
                            const Variant& P, const Variant& b);
    std::string SetTrig(const std::string& para);
    std::string GetInfo(const std::string& para);
    std::string SetEnhance(const Variant& para, const Variant& k);
    std::string GetData(const Variant& para, const Variant& MeasType, const Variant& Pnt);
    std::string GetMem(const Variant& para, const Variant& MeasType, const Variant& Pnt);
    std::string FndPt(const Variant& Freq, const Variant& para, const Variant& MeasType,
                      const Variant& Func);
    std::string AppMemMath(const Variant& para, const Variant& Func);
    std::string SaveToMem(const Variant& para);
    std::string Measure(const Variant& para);
    std::string SaveCal(const Variant& FileName);
    std::string LoadCal(const Variant& FileName);
    std::string MeasCal(const std::string& caltype, const std::string& Standard);
    std::string AppCal(const std::string& caltype);
    void SelectP1dB();
    void SelectAMPM();
    void SelectSaveMeas();
    std::string SaveKit(const Variant& FileName, std::int16_t port);
    std::string SetRef(const Variant& para, const Variant& k);
    std::string DoP1dBCal(const Variant& Loss1, const Variant& Loss2, const Variant& Ftest);
    std::string DoP1dBMeas();
    std::string DoAMPMCal(const Variant& Loss1, const Variant& Loss2, const Variant& Ftest);
    std::string DoAMPMMeas(const Variant& Ptest);
    std::string SetRXQ();
    std::string SetSysZo(std::int16_t SysZo, const Variant& ExMatch);
    std::string SetLimits(std::int16_t Segment, const std::string& para, const Variant& FreqLow,
                          const Variant& FreqHigh, const Variant& min, const Variant& max);
    std::string ZConversion(const Variant& ZoOld, const Variant& ZoNew, const Variant& A11R,
                            const Variant& A11I, const Variant& A21R, const Variant& A21I,
                            const Variant& A12R, double A12I, double A22R, double A22I);
    std::string TestLimits(const std::string& para, const Variant& FreqLow, const Variant& FreqHigh,
                           const Variant& MeasType);

    // ---- Late binding --------------------------------------------------------
    // The slot of a method name (any case), -1 when there is none.
    static int SlotOf(const std::string& name);
    // The method's name and argument count; nullptr and -1 past the last slot.
    static const char* NameOf(int slot);
    static int ArgumentCount(int slot);
    // The name of argument k (from 0) of the method in a slot ("Pnt"); empty
    // past its last argument or slot.
    static std::string ArgumentName(int slot, int k);
    // Calls a method by slot; FND/FNDSN answer a whole number, the Select
    // methods an empty value. Throws InterfaceRefusal for an unknown slot or
    // a wrong argument count, and whatever the method throws.
    Variant Invoke(int slot, const std::vector<Variant>& args);

    // ---- Client services -------------------------------------------------
    // A callback's answer that ends the running call: the box is answered as
    // Cancel would be and the call fails with run-time error 18, as after
    // RequestStop (which a callback may call instead).
    static constexpr int kEndCall = -100;
    // Answers message boxes: a value >= 0 is the button (MsgResult order),
    // kEndCall ends the call, another value < 0 takes the default answer.
    // Shared by every object of the thread.
    using MessageCallback = std::function<int(const std::string& text, const std::string& caption,
                                              int buttons, int icon)>;
    // Answers input boxes: 0 is Cancel, kEndCall ends the call, another
    // value answers the text written to answer.
    using InputCallback = std::function<int(const std::string& prompt, const std::string& title,
                                            std::string& answer)>;
    // Asked during long work (at most every ServerState::kPollInterval, at
    // the yields between sweep points and while waiting on the instrument):
    // kEndCall ends the call as a stop does, any other value lets it go on.
    using PollCallback = std::function<int()>;
    void SetMessageCallback(MessageCallback cb);
    void SetInputCallback(InputCallback cb);
    void SetPollCallback(PollCallback cb);
    // The boxes shown on this thread since the last ClearMessages, oldest
    // first: how many are kept (the latest HeadlessHost::kKeptMessages), one
    // of them as "caption|text" (nullopt past the last), and how many more
    // were shown and are no longer kept.
    std::size_t MessageCount();
    std::optional<std::string> Message(std::size_t index);
    std::size_t DroppedMessages();
    void ClearMessages();
    // Asks the running call of this object's thread to end early (any
    // thread). Throws InterfaceRefusal (WrongThread) once that thread ended.
    void RequestStop();
    // A numeric trace: x (Hz, or s in CW mode, or ns for "TD") and values.
    // FORMAT is a MeasType keyword, or "COMPLEX" for real and imaginary parts.
    void TraceNumbers(const std::string& para, const std::string& format, bool memory,
                      std::vector<double>& x, std::vector<double>& y, std::vector<double>& y2);

    // The last call of this thread wanted to show a window and could not (no
    // display, or windows not built in): it answered at once, as if the
    // window had been closed unused.
    bool WindowUnavailable() const;
    // Why the last call of this thread answered a failure text ("Error",
    // "Error (invalid value)", "No Response" ...): the argument it refused,
    // the file it could not read or write, or what failed
    // (ServerState::refusal; for a Measure asked for from a callback of a
    // running call, that the call still runs); empty when it answered no
    // failure.
    std::string LastRefusal() const;

private:
    // Runs a method's body as one call of the thread; member is the method
    // (recorded as the thread's last).
    template <class F>
    auto Guarded(F&& body, bool measure = false,
                 std::source_location member = std::source_location::current()) -> decltype(body());
    ServerState& State();

    // The state of the thread that made the object: dereferenced only after
    // State() found it is the caller's (it is gone once that thread ended).
    ServerState* state_;
    std::uint64_t generation_;
    // Not owning: the flag goes with the thread's state.
    std::weak_ptr<std::atomic<bool>> stop_;
};

} // namespace vesk
