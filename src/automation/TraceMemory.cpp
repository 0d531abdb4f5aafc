// The memory traces: SaveToMem, the memory maths (AppMemMath) and why a
// read of a memory is of no stored trace.
#include "automation/ServerOps.h"
#include "automation/TraceReads.h"

#include "core/Complex.h"
#include "core/records/TraceState.h"

#include <algorithm>
#include <optional>
#include <string>

namespace vesk::ops {

bool MemoryHolds(const ServerState& st, SParam p) {
    return st.session.traces.MemoryStored && st.traces.memUnder[Slot(p)].has_value();
}

std::string NoMemoryOf(const ServerState& st, SParam p) {
    if (!st.session.traces.MemoryStored) return kNoMemory;
    if (MemoryHolds(st, p)) return {};
    const std::string name = SParamName(p);
    return "no " + name + " trace is stored in memory (SaveToMem(\"" + name +
           "\") first; the store of another parameter leaves it empty)";
}

void NoteEmptyMemory(ServerState& st, SParam p) {
    // The values stand (an empty memory reads 0, -200 dB as LOGMAG): a script
    // that reads them is told they are no stored trace.
    if (!st.session.traces.MemoryStored)
        st.refusal = kEmptyMemoryRead;
    else if (const std::string why = NoMemoryOf(st, p); !why.empty())
        st.refusal = why + ": the values read are not of a stored trace (an empty memory reads "
                           "-200 dB)";
}

std::string MathsInForce(const ServerState& st, SParam p) {
    const std::string& ops = st.traces.maths[Slot(p)];
    if (ops.empty()) return {};
    const std::string name = SParamName(p);
    auto words = [](char op) { return op == '/' ? "divided by" : op == '+' ? "plus" : "minus"; };
    std::string held = name + " holds its measured trace " + words(ops[0]) + " its memory";
    std::string calls = "(AppMemMath(\"" + name + "\", \"" + ops[0] + "\")";
    for (std::size_t k = 1; k < ops.size(); ++k) {
        held += std::string(", then ") + words(ops[k]) + " it";
        calls += std::string(", then \"") + ops[k] + "\"";
    }
    return held + " " + calls + ")";
}

std::string MemoryAppliedAgain(const ServerState& st, SParam p) {
    const std::string& ops = st.traces.maths[Slot(p)];
    if (ops.size() < 2) return {};
    return MathsInForce(st, p) + ": its memory is applied " + std::to_string(ops.size()) +
           " times (RESTORE undoes the last; the values read are of that combination)";
}

void NoteMemoryRead(ServerState& st, SParam p) {
    NoteEmptyMemory(st, p);
    if (const std::string other = MemoryUnderOther(st, p); !other.empty())
        NoteUnmeasured(st, other + ": SaveToMem again (the values read are those of that trace, "
                                   "point by point)");
}

std::string SaveToMem(ServerState& st, const Variant& para) {
    const std::optional<SParam> param = SParamOf(Upper(para.ToText()));
    if (!param) return Refuse(st, "Error", ArgumentRefused("para", para, kFourParams));
    // A memory of nothing, or of a trace measured under other settings,
    // would be divided into or tested against as if it were a measurement.
    if (const std::string why = Unmeasured(st, *param); !why.empty())
        return Refuse(st, "Error", "nothing was stored: " + why);
    Session& s = st.session;
    const Arrays a = s.measured.Corrected(*param);
    const std::size_t i = Slot(*param);
    st.traces.memUnder[i] = ConditionsNow(st);
    for (int k = 0; k < s.sweepPlan.NumPoints; ++k) {
        st.traces.MemRe[i][k] = (*a.re)[k];
        st.traces.MemIm[i][k] = (*a.im)[k];
    }
    s.traces.MemoryStored = true;
    st.traces.MemGdStale[i] = true;
    if (const std::string again = MemoryAppliedAgain(st, *param); !again.empty())
        return Refuse(st, "OK", "the memory stored is of that trace: " + again);
    return "OK";
}

std::string AppMemMath(ServerState& st, const Variant& para, const Variant& Func) {
    Session& s = st.session;
    const std::string func = Upper(Func.ToText());
    const std::optional<SParam> param = SParamOf(Upper(para.ToText()));
    // Func first, then para; without a memory the answer is "No Memory"
    // whatever they are, and an argument that would fail after SaveToMem
    // too is named before it.
    std::string bad;
    if (func != "/" && func != "+" && func != "-" && func != "RESTORE")
        bad = ArgumentRefused("Func", Func, "not /, +, - or RESTORE");
    else if (!param)
        bad = ArgumentRefused("para", para, kFourParams);
    if (!s.traces.MemoryStored)
        return Refuse(st, "No Memory", (bad.empty() ? "" : bad + "; and ") + kNoMemory);
    if (!bad.empty()) return Refuse(st, "Error", bad);
    DllTraceBuffers& t = st.traces;
    const std::size_t i = Slot(*param);
    std::string& ops = t.maths[i];
    const Arrays a = s.measured.Corrected(*param);
    PlanArray<double>& re = *a.re;
    PlanArray<double>& im = *a.im;
    PlanArray<double>& saveRe = t.MathSave[2 * i];
    PlanArray<double>& saveIm = t.MathSave[2 * i + 1];
    const std::size_t n = static_cast<std::size_t>(s.sweepPlan.NumPoints);
    if (func == "RESTORE") {
        // Restoring puts back the trace the last combination saved, once;
        // with none to undo, the saved copy is of another trace (or zeros),
        // or is the trace itself, so the trace stays as it is.
        if (!t.restorable[i]) return "OK";
        std::copy_n(saveRe.begin(), n, re.begin());
        std::copy_n(saveIm.begin(), n, im.begin());
        ops.pop_back();
        t.restorable[i] = false;
        MarkDerivedStale(st);
        if (const std::string again = MemoryAppliedAgain(st, *param); !again.empty())
            return Refuse(st, "OK", again);
        return "OK";
    }
    // The trace and the memory are combined point by point: both must be
    // measured under the settings in force, or the points are of other
    // frequencies, planes or corrections, and a memory never stored would
    // divide the trace into zeros.
    std::string why = Unmeasured(st, *param);
    if (why.empty()) why = NoMemoryOf(st, *param);
    if (why.empty()) why = MemoryUnderOther(st, *param);
    if (!why.empty()) return Refuse(st, "Error", "nothing was combined: " + why);
    if (ops.empty()) {
        // The measured trace, which SetSysZo converts under the combinations.
        t.underMaths[2 * i].assign(re.begin(), re.begin() + std::ptrdiff_t(n));
        t.underMaths[2 * i + 1].assign(im.begin(), im.begin() + std::ptrdiff_t(n));
        t.mathsZo[i] = t.convertedZo;
    }
    ops += func[0];
    t.restorable[i] = true;
    const PlanArray<double>& mRe = t.MemRe[i];
    const PlanArray<double>& mIm = t.MemIm[i];
    for (std::size_t k = 0; k < n; ++k) {
        saveRe[k] = re[k];
        saveIm[k] = im[k];
        if (func == "/") {
            CDiv(saveRe[k], saveIm[k], mRe[k], mIm[k], re[k], im[k], kServer);
        } else if (func == "+") {
            re[k] += mRe[k];
            im[k] += mIm[k];
        } else {
            re[k] -= mRe[k];
            im[k] -= mIm[k];
        }
    }
    // The corrected data changed: their group delay and time domain follow.
    MarkDerivedStale(st);
    // A second combination applies the memory again, as asked: done, and
    // named, as every read of the trace names it until RESTORE or Measure.
    if (const std::string again = MemoryAppliedAgain(st, *param); !again.empty())
        return Refuse(st, "OK", again);
    return "OK";
}

} // namespace vesk::ops
