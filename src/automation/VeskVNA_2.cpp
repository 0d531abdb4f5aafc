#include "automation/VeskVNA_2.h"

#include "automation/ServerOps.h"
#include "automation/ServerState.h"
#include "files/AmpmTest.h"
#include "files/P1dBTest.h"
#include "siggen/SigGen.h"

#include <cctype>
#include <type_traits>

namespace vesk {

namespace {

constexpr const char* kVersion = "V1.5 Feb 2019";

struct MethodInfo {
    const char* name;
    int argc;
};

constexpr MethodInfo kMethods[VeskVNA_2::kMethodCount] = {
    {"DLLVer", 0},     {"FND", 0},        {"FNDSN", 1},        {"CloseVNA", 0},
    {"InsDiag", 0},    {"ResetErr", 0},   {"InitVar", 0},      {"SelectKit", 2},
    {"SelectSigGen", 0}, {"SetSigGen", 3}, {"SetKit", 16},     {"SelectCal", 1},
    {"SetCWmode", 4},  {"SetFreqPlan", 5}, {"SetTrig", 1},     {"GetInfo", 1},
    {"SetEnhance", 2}, {"GetData", 3},    {"GetMem", 3},       {"FndPt", 4},
    {"AppMemMath", 2}, {"SaveToMem", 1},  {"Measure", 1},      {"SaveCal", 1},
    {"LoadCal", 1},    {"MeasCal", 2},    {"AppCal", 1},       {"SelectP1dB", 0},
    {"SelectAMPM", 0}, {"SelectSaveMeas", 0}, {"SaveKit", 2},  {"SetRef", 2},
    {"DoP1dBCal", 3},  {"DoP1dBMeas", 0}, {"DoAMPMCal", 3},    {"DoAMPMMeas", 1},
    {"SetRXQ", 0},     {"SetSysZo", 2},   {"SetLimits", 6},    {"ZConversion", 10},
    {"TestLimits", 4},
};

// Clears the thread's busy flag however the call ends.
struct BusyScope {
    bool& busy;
    explicit BusyScope(bool& b) : busy(b) { busy = true; }
    ~BusyScope() { busy = false; }
};

} // namespace

VeskVNA_2::VeskVNA_2()
    : state_(&ThreadServerState()), generation_(state_->generation), stop_(state_->stopRequested) {}

VeskVNA_2::~VeskVNA_2() = default;

ServerState& VeskVNA_2::State() {
    // The caller's own state, compared by generation: after the owner ended
    // (its state freed) no thread has that generation, so every call is
    // refused without touching the freed state.
    const ServerState* current = CurrentThreadServerState();
    if (current == nullptr || current->generation != generation_)
        throw InterfaceRefusal(Refusal::WrongThread,
                               "The object belongs to another thread; create one on this thread");
    return *state_;
}

template <class F> auto VeskVNA_2::Guarded(F&& body, bool measure) -> decltype(body()) {
    ServerState& st = State();
    if (st.busy) {
        // A measurement asked for while one runs answers empty text.
        if constexpr (std::is_same_v<decltype(body()), std::string>)
            if (measure) return std::string{};
        throw InterfaceRefusal(Refusal::Busy, "A call of this thread is still running");
    }
    BusyScope scope(st.busy);
    st.stopRequested->store(false);
    st.callStopped = false;
    st.noWindow = false;
    if constexpr (std::is_void_v<decltype(body())>) {
        body();
        st.EndCallIfStopped();
    } else {
        auto result = body();
        // A stop asked for by a callback answered its box as Cancel, and one
        // a step caught let it go on: the call still fails rather than
        // answer as if nothing happened.
        st.EndCallIfStopped();
        return result;
    }
}

std::string VeskVNA_2::DLLVer() {
    return Guarded([] { return std::string(kVersion); });
}
std::int32_t VeskVNA_2::FND() {
    return Guarded([this] { return ops::FindVNA(*state_, nullptr); });
}
std::int32_t VeskVNA_2::FNDSN(const std::string& SN) {
    return Guarded([&] { return ops::FindVNA(*state_, &SN); });
}
std::string VeskVNA_2::CloseVNA() {
    return Guarded([this] { return ops::CloseVNA(*state_); });
}
std::string VeskVNA_2::InsDiag() {
    return Guarded([this] { return ops::InsDiag(*state_); });
}
std::string VeskVNA_2::ResetErr() {
    return Guarded([this] {
        state_->dll.ErrFlag = false;
        return std::string("OK");
    });
}
std::string VeskVNA_2::InitVar() {
    return Guarded([this] { return ops::InitVar(*state_); });
}
std::string VeskVNA_2::SelectKit(const std::string& FileName, std::int16_t port) {
    return Guarded([&] { return ops::SelectKit(*state_, FileName, port); });
}
void VeskVNA_2::SelectSigGen() {
    Guarded([this] { return ops::ShowInstrumentWindow(*state_, kFreqGenWindow); });
}
std::string VeskVNA_2::SetSigGen(const Variant& Mode, const Variant& P1, const Variant& P2) {
    return Guarded([&] { return ops::SetSigGen(*state_, Mode, P1, P2); });
}
std::string VeskVNA_2::SetKit(const std::string& name, const std::string& Ksex,
                              const Variant& Koff, const Variant& Koff2, const Variant& CF0,
                              const Variant& CF1, const Variant& CF2, const Variant& CF3,
                              const Variant& ShortL, const Variant& OffLoss1,
                              const Variant& OffLoss2, std::int16_t port,
                              const std::string& MData, const std::string& FileName,
                              const std::string& TData, const std::string& FileName2) {
    const Variant values[9] = {Koff, Koff2, CF0, CF1, CF2, CF3, ShortL, OffLoss1, OffLoss2};
    return Guarded([&] {
        return ops::SetKit(*state_, name, Ksex, values, port, MData, FileName, TData, FileName2);
    });
}
std::string VeskVNA_2::SelectCal(const std::string& FileName) {
    return Guarded([&] { return ops::SelectCal(*state_, FileName); });
}
Variant VeskVNA_2::SetCWmode(const Variant& f, const Variant& i, const Variant& U,
                             const Variant& T) {
    return Guarded([&] { return ops::SetCWmode(*state_, f, i, U, T); });
}
std::string VeskVNA_2::SetFreqPlan(const Variant& Fstart, const Variant& Fstep, const Variant& i,
                                   const Variant& P, const Variant& b) {
    return Guarded([&] { return ops::SetFreqPlan(*state_, Fstart, Fstep, i, P, b); });
}
std::string VeskVNA_2::SetTrig(const std::string& para) {
    return Guarded([&] { return ops::SetTrig(*state_, para); });
}
std::string VeskVNA_2::GetInfo(const std::string& para) {
    return Guarded([&] { return ops::GetInfo(*state_, para); });
}
std::string VeskVNA_2::SetEnhance(const Variant& para, const Variant& k) {
    return Guarded([&] { return ops::SetEnhance(*state_, para, k); });
}
std::string VeskVNA_2::GetData(const Variant& para, const Variant& MeasType, const Variant& Pnt) {
    return Guarded([&] {
        const std::string p = ops::Upper(para.ToText()), t = ops::Upper(MeasType.ToText());
        return ops::GetDataText(*state_, p, t, Pnt.ToInt16());
    });
}
std::string VeskVNA_2::GetMem(const Variant& para, const Variant& MeasType, const Variant& Pnt) {
    return Guarded([&] {
        const std::string p = ops::Upper(para.ToText()), t = ops::Upper(MeasType.ToText());
        return ops::GetMemText(*state_, p, t, Pnt.ToInt16());
    });
}
std::string VeskVNA_2::FndPt(const Variant& Freq, const Variant& para, const Variant& MeasType,
                             const Variant& Func) {
    return Guarded([&] { return ops::FndPt(*state_, Freq, para, MeasType, Func); });
}
std::string VeskVNA_2::AppMemMath(const Variant& para, const Variant& Func) {
    return Guarded([&] { return ops::AppMemMath(*state_, para, Func); });
}
std::string VeskVNA_2::SaveToMem(const Variant& para) {
    return Guarded([&] { return ops::SaveToMem(*state_, para); });
}
std::string VeskVNA_2::Measure(const Variant& para) {
    return Guarded([&] { return ops::Measure(*state_, para); }, true);
}
std::string VeskVNA_2::SaveCal(const Variant& FileName) {
    return Guarded([&] { return ops::SaveCal(*state_, FileName); });
}
std::string VeskVNA_2::LoadCal(const Variant& FileName) {
    return Guarded([&] { return ops::LoadCal(*state_, FileName); });
}
std::string VeskVNA_2::MeasCal(const std::string& caltype, const std::string& Standard) {
    return Guarded([&] { return ops::MeasCal(*state_, caltype, Standard); });
}
std::string VeskVNA_2::AppCal(const std::string& caltype) {
    return Guarded([&] { return ops::AppCal(*state_, caltype); });
}
void VeskVNA_2::SelectP1dB() {
    Guarded([this] { return ops::ShowInstrumentWindow(*state_, kP1dBWindow); });
}
void VeskVNA_2::SelectAMPM() {
    Guarded([this] { return ops::ShowInstrumentWindow(*state_, kAmpmWindow); });
}
void VeskVNA_2::SelectSaveMeas() {
    // Shown with or without an instrument: it writes what the state holds.
    Guarded([this] { return state_->ShowWindow(kSaveMeasWindow); });
}
bool VeskVNA_2::WindowUnavailable() const {
    const ServerState* current = CurrentThreadServerState();
    return current != nullptr && current->generation == generation_ && current->noWindow;
}
std::string VeskVNA_2::SaveKit(const Variant& FileName, std::int16_t port) {
    return Guarded([&] { return ops::SaveKit(*state_, FileName, port); });
}
std::string VeskVNA_2::SetRef(const Variant& para, const Variant& k) {
    return Guarded([&] { return ops::SetRef(*state_, para, k); });
}
std::string VeskVNA_2::DoP1dBCal(const Variant& Loss1, const Variant& Loss2,
                                 const Variant& Ftest) {
    return Guarded([&] { return ops::DoP1dBCal(*state_, Loss1, Loss2, Ftest); });
}
std::string VeskVNA_2::DoP1dBMeas() {
    return Guarded([&] { return ops::DoP1dBMeas(*state_); });
}
std::string VeskVNA_2::DoAMPMCal(const Variant& Loss1, const Variant& Loss2,
                                 const Variant& Ftest) {
    return Guarded([&] { return ops::DoAMPMCal(*state_, Loss1, Loss2, Ftest); });
}
std::string VeskVNA_2::DoAMPMMeas(const Variant& Ptest) {
    return Guarded([&] { return ops::DoAMPMMeas(*state_, Ptest); });
}
std::string VeskVNA_2::SetRXQ() {
    return Guarded([&] { return ops::SetRXQ(*state_); });
}
std::string VeskVNA_2::SetSysZo(std::int16_t SysZo, const Variant& ExMatch) {
    return Guarded([&] { return ops::SetSysZo(*state_, SysZo, ExMatch); });
}
std::string VeskVNA_2::SetLimits(std::int16_t Segment, const std::string& para,
                                 const Variant& FreqLow, const Variant& FreqHigh,
                                 const Variant& min, const Variant& max) {
    return Guarded(
        [&] { return ops::SetLimits(*state_, Segment, para, FreqLow, FreqHigh, min, max); });
}
std::string VeskVNA_2::ZConversion(const Variant& ZoOld, const Variant& ZoNew,
                                   const Variant& A11R, const Variant& A11I, const Variant& A21R,
                                   const Variant& A21I, const Variant& A12R, double A12I,
                                   double A22R, double A22I) {
    return Guarded([&] {
        double a[8] = {};
        try {
            const Variant* in[5] = {&A11R, &A11I, &A21R, &A21I, &A12R};
            for (int k = 0; k < 5; ++k) a[k] = in[k]->ToDouble();
        } catch (const RuntimeError&) {
            return std::string("Error");
        }
        a[5] = A12I;
        a[6] = A22R;
        a[7] = A22I;
        return ops::ZConversion(ZoOld, ZoNew, a);
    });
}
std::string VeskVNA_2::TestLimits(const std::string& para, const Variant& FreqLow,
                                  const Variant& FreqHigh, const Variant& MeasType) {
    return Guarded([&] { return ops::TestLimits(*state_, para, FreqLow, FreqHigh, MeasType); });
}

// ---- Late binding -----------------------------------------------------------

int VeskVNA_2::SlotOf(const std::string& name) {
    const std::string u = ops::Upper(name);
    for (int k = 0; k < kMethodCount; ++k)
        if (ops::Upper(kMethods[k].name) == u) return k;
    return -1;
}

const char* VeskVNA_2::NameOf(int slot) {
    return slot >= 0 && slot < kMethodCount ? kMethods[slot].name : nullptr;
}

int VeskVNA_2::ArgumentCount(int slot) {
    return slot >= 0 && slot < kMethodCount ? kMethods[slot].argc : -1;
}

Variant VeskVNA_2::Invoke(int slot, const std::vector<Variant>& a) {
    if (slot < 0 || slot >= kMethodCount)
        throw InterfaceRefusal(Refusal::UnknownMethod, "No such method");
    if (static_cast<int>(a.size()) != kMethods[slot].argc)
        throw InterfaceRefusal(Refusal::WrongArgumentCount,
                               std::string(kMethods[slot].name) + " takes " +
                                   std::to_string(kMethods[slot].argc) + " arguments");
    auto s = [&](int k) { return a[k].ToText(); };
    auto i16 = [&](int k) { return a[k].ToInt16(); };
    switch (slot) {
    case 0: return DLLVer();
    case 1: return Variant(std::int64_t(FND()));
    case 2: return Variant(std::int64_t(FNDSN(s(0))));
    case 3: return CloseVNA();
    case 4: return InsDiag();
    case 5: return ResetErr();
    case 6: return InitVar();
    case 7: return SelectKit(s(0), i16(1));
    case 8: SelectSigGen(); return {};
    case 9: return SetSigGen(a[0], a[1], a[2]);
    case 10:
        return SetKit(s(0), s(1), a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], i16(11),
                      s(12), s(13), s(14), s(15));
    case 11: return SelectCal(s(0));
    case 12: return SetCWmode(a[0], a[1], a[2], a[3]);
    case 13: return SetFreqPlan(a[0], a[1], a[2], a[3], a[4]);
    case 14: return SetTrig(s(0));
    case 15: return GetInfo(s(0));
    case 16: return SetEnhance(a[0], a[1]);
    case 17: return GetData(a[0], a[1], a[2]);
    case 18: return GetMem(a[0], a[1], a[2]);
    case 19: return FndPt(a[0], a[1], a[2], a[3]);
    case 20: return AppMemMath(a[0], a[1]);
    case 21: return SaveToMem(a[0]);
    case 22: return Measure(a[0]);
    case 23: return SaveCal(a[0]);
    case 24: return LoadCal(a[0]);
    case 25: return MeasCal(s(0), s(1));
    case 26: return AppCal(s(0));
    case 27: SelectP1dB(); return {};
    case 28: SelectAMPM(); return {};
    case 29: SelectSaveMeas(); return {};
    case 30: return SaveKit(a[0], i16(1));
    case 31: return SetRef(a[0], a[1]);
    case 32: return DoP1dBCal(a[0], a[1], a[2]);
    case 33: return DoP1dBMeas();
    case 34: return DoAMPMCal(a[0], a[1], a[2]);
    case 35: return DoAMPMMeas(a[0]);
    case 36: return SetRXQ();
    case 37: return SetSysZo(i16(0), a[1]);
    case 38: return SetLimits(i16(0), s(1), a[2], a[3], a[4], a[5]);
    case 39:
        return ZConversion(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7].ToDouble(),
                           a[8].ToDouble(), a[9].ToDouble());
    default: return TestLimits(s(0), a[1], a[2], a[3]);
    }
}

// ---- Client services ----------------------------------------------------------

void VeskVNA_2::SetMessageCallback(MessageCallback cb) {
    ServerState& st = State();
    if (!cb) {
        st.host.onMessage = nullptr;
        return;
    }
    st.host.onMessage = [cb = std::move(cb), stop = st.stopRequested](
                            const HeadlessHost::Message& m) -> std::optional<MsgResult> {
        const int answer =
            cb(m.text, m.caption, static_cast<int>(m.buttons), static_cast<int>(m.icon));
        if (answer == kEndCall) stop->store(true);
        if (answer < 0 || answer > static_cast<int>(MsgResult::No)) return std::nullopt;
        return static_cast<MsgResult>(answer);
    };
}

void VeskVNA_2::SetInputCallback(InputCallback cb) {
    ServerState& st = State();
    if (!cb) {
        st.host.onInput = nullptr;
        return;
    }
    st.host.onInput = [cb = std::move(cb), stop = st.stopRequested](
                          const std::string& prompt, const std::string& title,
                          const std::string&) -> std::optional<std::string> {
        std::string answer;
        const int given = cb(prompt, title, answer);
        if (given == kEndCall) stop->store(true);
        if (given == 0 || given == kEndCall) return std::nullopt;
        return answer;
    };
}

void VeskVNA_2::SetPollCallback(PollCallback cb) {
    ServerState& st = State();
    if (!cb) {
        st.poll = nullptr;
        return;
    }
    st.poll = [cb = std::move(cb)] { return cb() != kEndCall; };
}

std::size_t VeskVNA_2::MessageCount() {
    return State().host.Messages().size();
}

std::optional<std::string> VeskVNA_2::Message(std::size_t index) {
    const auto& all = State().host.Messages();
    if (index >= all.size()) return std::nullopt;
    return all[index].caption + "|" + all[index].text;
}

std::size_t VeskVNA_2::DroppedMessages() {
    return State().host.DroppedMessages();
}

void VeskVNA_2::ClearMessages() {
    State().host.ClearMessages();
}

void VeskVNA_2::RequestStop() {
    const std::shared_ptr<std::atomic<bool>> flag = stop_.lock();
    if (!flag) throw InterfaceRefusal(Refusal::WrongThread, "The object's thread has ended");
    flag->store(true);
}

void VeskVNA_2::TraceNumbers(const std::string& para, const std::string& format, bool memory,
                             std::vector<double>& x, std::vector<double>& y,
                             std::vector<double>& y2) {
    Guarded([&] {
        ServerState& st = *state_;
        const std::string p = ops::Upper(para), f = ops::Upper(format);
        const int param = ops::ParamIndex(p);
        if (param < 0) throw TypeMismatch("TraceNumbers");
        const SweepPlan& plan = st.session.sweepPlan;
        const int n = plan.NumPoints;
        x.assign(n, 0);
        y.assign(n, 0);
        y2.assign(f == "COMPLEX" ? n : 0, 0);
        const MeasuredSParams& m = st.session.measured;
        const auto arrays = m.Corrected(static_cast<SParam>(param));
        for (int k = 1; k <= n; ++k) {
            double xv = plan.StartFreq + (k - 1) * plan.StepFreq, v = 0;
            if (f == "COMPLEX") {
                if (!memory && plan.CWMode)
                    xv = (k - 1) * double(static_cast<float>(plan.CWTime)) * 0.001;
                y[k - 1] = memory ? st.traces.MemRe[param][k - 1] : (*arrays.re)[k - 1];
                y2[k - 1] = memory ? st.traces.MemIm[param][k - 1] : (*arrays.im)[k - 1];
            } else if (memory ? !ops::MemValue(st, param, f, k, v)
                              : !ops::TraceValue(st, param, f, k, xv, v)) {
                throw TypeMismatch("TraceNumbers");
            } else {
                y[k - 1] = v;
            }
            x[k - 1] = xv;
        }
        return 0;
    });
}

} // namespace vesk
