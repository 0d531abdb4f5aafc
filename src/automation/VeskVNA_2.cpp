#include "automation/VeskVNA_2.h"

#include "amplifier/AmpmTest.h"
#include "amplifier/P1dBTest.h"
#include "automation/ServerOps.h"
#include "automation/ServerState.h"
#include "core/FilesWindowNames.h"
#include "core/SigGenWindowNames.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "siggen/SigGen.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <source_location>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vesk {

namespace {

constexpr const char* kVersion = "V1.5 Feb 2019";

// Why Measure, asked for from a callback of a running call, answered empty text.
constexpr const char* kMeasureWhileBusy =
    "a call of this thread is still running; a measurement asked for from its callback is not "
    "made";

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

template <class F>
auto VeskVNA_2::Guarded(F&& body, bool measure, std::source_location member) -> decltype(body()) {
    ServerState& st = State();
    if (st.busy) {
        // A measurement asked for while one runs answers empty text
        // (LastRefusal says why).
        if constexpr (std::is_same_v<decltype(body()), std::string>)
            if (measure) return std::string{};
        throw InterfaceRefusal(Refusal::Busy, "A call of this thread is still running");
    }
    BusyScope scope(st.busy);
    st.lastMember = member.function_name();
    st.stopRequested->store(false);
    st.callStopped = false;
    st.noWindow = false;
    st.refusal.clear();
    ops::KeepTracesToPlan(st);
    if constexpr (std::is_void_v<decltype(body())>) {
        body();
        ops::KeepTracesToPlan(st);
        st.EndCallIfStopped();
    } else {
        auto result = body();
        // A call that set another plan leaves its traces emptied.
        ops::KeepTracesToPlan(st);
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
    Guarded([this] { return ops::ShowInstrumentWindow(*state_, kFreqGen); });
}
std::string VeskVNA_2::SetSigGen(const Variant& Mode, const Variant& P1, const Variant& P2) {
    return Guarded([&] { return ops::SetSigGen(*state_, Mode, P1, P2); });
}
std::string VeskVNA_2::SetKit(const std::string& name, const std::string& Ksex, const Variant& Koff,
                              const Variant& Koff2, const Variant& CF0, const Variant& CF1,
                              const Variant& CF2, const Variant& CF3, const Variant& ShortL,
                              const Variant& OffLoss1, const Variant& OffLoss2, std::int16_t port,
                              const Variant& MData, const std::string& FileName,
                              const Variant& TData, const std::string& FileName2) {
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
        return ops::GetDataText(*state_, p, t, ops::NumberArgument<std::int16_t>("Pnt", Pnt));
    });
}
std::string VeskVNA_2::GetMem(const Variant& para, const Variant& MeasType, const Variant& Pnt) {
    return Guarded([&] {
        const std::string p = ops::Upper(para.ToText()), t = ops::Upper(MeasType.ToText());
        return ops::GetMemText(*state_, p, t, ops::NumberArgument<std::int16_t>("Pnt", Pnt));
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
    Guarded([this] { return ops::ShowInstrumentWindow(*state_, kP1dBForm); });
}
void VeskVNA_2::SelectAMPM() {
    Guarded([this] { return ops::ShowInstrumentWindow(*state_, kAMtoPM); });
}
void VeskVNA_2::SelectSaveMeas() {
    // Shown with or without an instrument: it writes what the state holds.
    Guarded([this] { return state_->ShowWindow(kSaveMeas); });
}
bool VeskVNA_2::WindowUnavailable() const {
    const ServerState* current = CurrentThreadServerState();
    return current != nullptr && current->generation == generation_ && current->noWindow;
}
std::string VeskVNA_2::LastRefusal() const {
    const ServerState* current = CurrentThreadServerState();
    if (current == nullptr || current->generation != generation_) return {};
    // While a call runs, the one method that answers from its callbacks is a
    // Measure refused for it (every other is refused as Busy); the running
    // call's own reason stays its own.
    if (current->busy) return kMeasureWhileBusy;
    return current->refusal;
}
std::string VeskVNA_2::SaveKit(const Variant& FileName, std::int16_t port) {
    return Guarded([&] { return ops::SaveKit(*state_, FileName, port); });
}
std::string VeskVNA_2::SetRef(const Variant& para, const Variant& k) {
    return Guarded([&] { return ops::SetRef(*state_, para, k); });
}
std::string VeskVNA_2::DoP1dBCal(const Variant& Loss1, const Variant& Loss2, const Variant& Ftest) {
    return Guarded([&] { return ops::DoP1dBCal(*state_, Loss1, Loss2, Ftest); });
}
std::string VeskVNA_2::DoP1dBMeas() {
    return Guarded([&] { return ops::DoP1dBMeas(*state_); });
}
std::string VeskVNA_2::DoAMPMCal(const Variant& Loss1, const Variant& Loss2, const Variant& Ftest) {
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
std::string VeskVNA_2::ZConversion(const Variant& ZoOld, const Variant& ZoNew, const Variant& A11R,
                                   const Variant& A11I, const Variant& A21R, const Variant& A21I,
                                   const Variant& A12R, double A12I, double A22R, double A22I) {
    return Guarded([&] {
        double a[8] = {};
        const std::pair<const char*, const Variant*> in[5] = {
            {"A11R", &A11R}, {"A11I", &A11I}, {"A21R", &A21R}, {"A21I", &A21I}, {"A12R", &A12R}};
        for (int k = 0; k < 5; ++k) {
            try {
                a[k] = ops::NumberArgument<double>(in[k].first, *in[k].second);
            } catch (const RuntimeError& e) {
                return ops::Refuse(*state_, "Error", e.description);
            }
        }
        a[5] = A12I;
        a[6] = A22R;
        a[7] = A22I;
        return ops::ZConversion(*state_, ZoOld, ZoNew, a);
    });
}
std::string VeskVNA_2::TestLimits(const std::string& para, const Variant& FreqLow,
                                  const Variant& FreqHigh, const Variant& MeasType) {
    return Guarded([&] { return ops::TestLimits(*state_, para, FreqLow, FreqHigh, MeasType); });
}

// ---- Late binding -----------------------------------------------------------

namespace {

// How a method's parameter of type T takes its argument (named `name`):
// converted before the method runs, so a conversion that fails (13 "Type
// mismatch", 6 "Overflow", ops::NumberArgument naming the argument) fails
// the call without running it. A parameter type without a way here does not
// build.
template <class T> struct Argument;
template <> struct Argument<const Variant&> {
    static const Variant& From(std::string_view, const Variant& v) { return v; }
};
template <> struct Argument<const std::string&> {
    static std::string From(std::string_view, const Variant& v) { return v.ToText(); }
};
template <> struct Argument<std::int16_t> {
    static std::int16_t From(std::string_view name, const Variant& v) {
        return ops::NumberArgument<std::int16_t>(std::string(name), v);
    }
};
template <> struct Argument<double> {
    static double From(std::string_view name, const Variant& v) {
        return ops::NumberArgument<double>(std::string(name), v);
    }
};

// Word k (from 0) of a list of names separated by single blanks.
constexpr std::string_view NameAt(std::string_view names, std::size_t k) {
    for (; k > 0; --k)
        names.remove_prefix(names.find(' ') + 1);
    return names.substr(0, names.find(' '));
}

constexpr int WordCount(std::string_view names) {
    if (names.empty()) return 0;
    int n = 1;
    for (char c : names)
        n += c == ' ';
    return n;
}

// The answer of a method as the late binding gives it: FND and FNDSN a whole
// number, the Select methods (void) an empty value.
inline Variant AnswerOf(std::string text) {
    return Variant(std::move(text));
}
inline Variant AnswerOf(std::int32_t number) {
    return Variant(std::int64_t(number));
}
inline Variant AnswerOf(Variant value) {
    return value;
}

using Caller = Variant (*)(VeskVNA_2&, const std::vector<Variant>&, std::string_view names);

// A member function's arguments (their count and kinds, from its parameters)
// and the call that converts them and runs it.
template <class M> struct MemberCall;
template <class R, class... P> struct MemberCall<R (VeskVNA_2::*)(P...)> {
    static constexpr int kArguments = sizeof...(P);

    template <R (VeskVNA_2::*F)(P...)>
    static Variant Call(VeskVNA_2& object, const std::vector<Variant>& a, std::string_view names) {
        return CallWith<F>(object, a, names, std::index_sequence_for<P...>{});
    }

private:
    template <R (VeskVNA_2::*F)(P...), std::size_t... K>
    static Variant CallWith(VeskVNA_2& object, const std::vector<Variant>& a,
                            std::string_view names, std::index_sequence<K...>) {
        // Braces convert the arguments from the first to the last.
        std::tuple<decltype(Argument<P>::From(names, a[K]))...> args{
            Argument<P>::From(NameAt(names, K), a[K])...};
        const auto run = [&](auto&&... v) { return (object.*F)(v...); };
        if constexpr (std::is_void_v<R>) {
            std::apply(run, args);
            return {};
        } else {
            return AnswerOf(std::apply(run, args));
        }
    }
};

// One method of the late binding: the name clients call it by (the member's
// own, any case), how many arguments it takes, their names (as the clients'
// documentation gives them, separated by blanks: a conversion's error names
// its argument by them) and its call.
struct MethodRow {
    const char* name;
    int arguments;
    const char* argumentNames;
    Caller call;
};

// The row of the member F; the table's checks below have matched its
// arguments' names to the member's.
template <auto F> constexpr MethodRow Row(const char* name, const char* argumentNames) {
    using Member = MemberCall<decltype(F)>;
    return {name, Member::kArguments, argumentNames, &Member::template Call<F>};
}

// The number of arguments VeskVNA_2::member takes, -1 where it has no such
// member: asked through a template, so that a missing member answers instead
// of stopping the build where it is named.
#define VESK_MEMBER_ARGUMENTS(member)                                                              \
    []<class C = VeskVNA_2>() {                                                                    \
        if constexpr (requires { &C::member; })                                                    \
            return MemberCall<decltype(&C::member)>::kArguments;                                   \
        else                                                                                       \
            return -1;                                                                             \
    }()

// The methods in slot order: a slot is a row's place here, and clients call
// by it (VeskControl2_InvokeSlot), so a new method is a row at the end. The
// rows are written by the build from the Python package's table (METHODS in
// python/VeskControl2/_methods.py, with each method's docs), the one list of
// the methods, each under a #line that puts it at its row there: a row
// without its member here, or naming more or fewer arguments than the member
// takes, stops the build with a message naming the row's line and member.
#define VESK_METHOD(member, argumentNames)                                                         \
    static_assert(VESK_MEMBER_ARGUMENTS(member) >= 0,                                              \
                  "_methods.py has a row " #member " (METHODS), and VeskVNA_2 has no member "      \
                  "VeskVNA_2::" #member ": declare it in VeskVNA_2.h or take the row out");        \
    static_assert(VESK_MEMBER_ARGUMENTS(member) < 0 ||                                             \
                      VESK_MEMBER_ARGUMENTS(member) == WordCount(argumentNames),                   \
                  "_methods.py's row " #member " names the arguments \"" argumentNames             \
                  "\", not as many as VeskVNA_2::" #member " takes");
#include "automation/MethodRows.inc"
#undef VESK_METHOD
// A row the checks refused is left empty here, so that the build stops at
// their message alone.
#define VESK_METHOD(member, argumentNames)                                                         \
    []<class T = VeskVNA_2>() {                                                                    \
        if constexpr (VESK_MEMBER_ARGUMENTS(member) == WordCount(argumentNames))                   \
            return Row<&T::member>(#member, argumentNames);                                        \
        else                                                                                       \
            return MethodRow{#member, 0, "", nullptr};                                             \
    }(),
constexpr std::array kMethods{
#include "automation/MethodRows.inc"
};
#undef VESK_METHOD
#undef VESK_MEMBER_ARGUMENTS

constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool SameName(const char* a, const char* b) {
    while (*a != '\0' && AsciiUpper(*a) == AsciiUpper(*b)) {
        ++a;
        ++b;
    }
    return AsciiUpper(*a) == AsciiUpper(*b);
}

// A name is looked up without case: two rows of one name would hide the later.
constexpr bool NamesDistinct() {
    for (std::size_t i = 0; i < kMethods.size(); ++i)
        for (std::size_t k = i + 1; k < kMethods.size(); ++k)
            if (SameName(kMethods[i].name, kMethods[k].name)) return false;
    return true;
}
static_assert(NamesDistinct(), "two methods share a name");

constexpr int kMethodCount = static_cast<int>(kMethods.size());

} // namespace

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
    return slot >= 0 && slot < kMethodCount ? kMethods[slot].arguments : -1;
}

std::string VeskVNA_2::ArgumentName(int slot, int k) {
    if (k < 0 || k >= ArgumentCount(slot)) return {};
    return std::string(NameAt(kMethods[slot].argumentNames, static_cast<std::size_t>(k)));
}

Variant VeskVNA_2::Invoke(int slot, const std::vector<Variant>& a) {
    if (slot < 0 || slot >= kMethodCount)
        throw InterfaceRefusal(Refusal::UnknownMethod, "slot = " + std::to_string(slot) +
                                                           ": no such method (slots 0 to " +
                                                           std::to_string(kMethodCount - 1) + ")");
    const MethodRow& method = kMethods[slot];
    if (static_cast<int>(a.size()) != method.arguments)
        throw InterfaceRefusal(Refusal::WrongArgumentCount,
                               std::string(method.name) + " takes " +
                                   std::to_string(method.arguments) +
                                   (method.arguments == 1 ? " argument" : " arguments"));
    return method.call(*this, a, method.argumentNames);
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
    st.host.onInput = [cb = std::move(cb),
                       stop = st.stopRequested](const std::string& prompt, const std::string& title,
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
        // Named as a method's refusal names its argument, with the error
        // number of a value of the wrong kind.
        if (std::string why = ops::TraceRefusal(para, f, memory); !why.empty())
            throw RuntimeError(ErrorNumber::TypeMismatch, "VeskControl2", std::move(why));
        // Refused above unless it names one of the four.
        const SParam param = *SParamOf(p);
        const SweepPlan& plan = st.session.sweepPlan;
        const int n = plan.NumPoints;
        x.assign(n, 0);
        y.assign(n, 0);
        y2.assign(f == "COMPLEX" ? n : 0, 0);
        const MeasuredSParams& m = st.session.measured;
        const auto arrays = m.Corrected(param);
        for (int k = 1; k <= n; ++k) {
            double xv = plan.FreqOfPoint(k), v = 0;
            if (f == "COMPLEX") {
                if (!memory && CWPlan(plan))
                    xv = (k - 1) * double(static_cast<float>(plan.CWTime)) * 0.001;
                y[k - 1] = memory ? st.traces.MemRe[Slot(param)][k - 1] : (*arrays.re)[k - 1];
                y2[k - 1] = memory ? st.traces.MemIm[Slot(param)][k - 1] : (*arrays.im)[k - 1];
            } else {
                // The format was checked above: every point has a value.
                if (memory)
                    ops::MemValue(st, param, f, k, v);
                else
                    ops::TraceValue(st, param, f, k, xv, v);
                y[k - 1] = v;
            }
            x[k - 1] = xv;
        }
        if (memory)
            ops::NoteMemoryRead(st, param);
        else
            ops::NoteUnmeasured(st, ops::TraceReadNote(st, param));
        ops::NoteSweptInCWMode(st);
        return 0;
    });
}

} // namespace vesk
