// The copies of the records a load of a calibration or status file writes,
// which put them back when the load fails part-way.
#include "app/AppServices.h"
#include "app/StateFileReaderParts.h"

#include "core/BulkRoom.h"
#include "core/PointArrays.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationStoreState.h"
#include "core/records/ColourSchemeState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk {

namespace {

// The large arrays of the records a load writes, f(array) for each in a
// fixed order. Whatever else the records hold is copied with them.
template <class F> void EachLargeArray(ErrorTermSet& e, F f) {
    for (PlanArray<double>* a : TermArrays(e))
        f(*a);
}
template <class F> void EachLargeArray(MeasuredSParams& m, F f) {
    for (PlanArray<double>* a :
         {&m.RawS11Re, &m.RawS11Im, &m.RawS21Re, &m.RawS21Im, &m.RawS12Re, &m.RawS12Im, &m.RawS22Re,
          &m.RawS22Im, &m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im, &m.CorrS12Re,
          &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im})
        f(*a);
}
template <class F> void EachLargeArray(TraceData& t, F f) {
    f(t.DisplayData.Values());
    f(t.DisplayComplex.Values());
    f(t.MemoryData.Values());
    f(t.SmoothedData.Values());
    f(t.DisplayExtra.Values());
    for (PlanArray<double>& a : t.MemorySParams)
        f(a);
}
template <class F> void EachLargeArray(LimitSettings& l, F f) {
    f(l.LimitData.Values());
}

// Runs fn() with the record's large arrays set aside, empty in the record,
// so that copying or swapping the record moves only the rest of it; puts
// them back however fn() ends.
template <class R, class Fn> void WithoutLargeArrays(R& record, Fn fn) {
    std::vector<std::vector<double>> doubles;
    std::vector<std::vector<float>> floats;
    EachLargeArray(record, [&](auto& a) {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::vector<double>>)
            doubles.emplace_back();
        else
            floats.emplace_back();
    });
    // Swapping twice puts every array back where it was.
    const auto swapAll = [&] {
        std::size_t d = 0, f = 0;
        EachLargeArray(record, [&](auto& a) {
            if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::vector<double>>)
                a.swap(doubles[d++]);
            else
                a.swap(floats[f++]);
        });
    };
    swapAll();
    try {
        fn();
    } catch (...) {
        swapAll();
        throw;
    }
    swapAll();
}

// The values of the large arrays, one array after another in one block that
// is kept from load to load.
class SavedArrays {
public:
    // Saves every array each(f) passes to f, making room first.
    template <class Each> void Save(Each each) {
        std::size_t bytes = 0;
        each([&](const auto& a) { bytes += Span(a); });
        if (room_.size() < bytes) room_ = BulkRoom(bytes);
        sizes_.clear();
        std::size_t at = 0;
        each([&](const auto& a) {
            sizes_.push_back(a.size());
            if (!a.empty()) std::memcpy(room_.data() + at, a.data(), a.size() * sizeof a[0]);
            at += Span(a);
        });
    }

    // Gives the arrays each(f) passes to f the values Save took, in the
    // same order.
    template <class Each> void Restore(Each each) {
        std::size_t at = 0, k = 0;
        each([&](auto& a) {
            a.resize(sizes_[k++]);
            if (!a.empty()) std::memcpy(a.data(), room_.data() + at, a.size() * sizeof a[0]);
            at += Span(a);
        });
    }

private:
    // Each array's room, in whole cache lines.
    template <class T> static std::size_t Span(const std::vector<T>& a) {
        return (a.size() * sizeof(T) + 63) & ~std::size_t(63);
    }

    BulkRoom room_;
    std::vector<std::size_t> sizes_;
};

} // namespace

// Copies of every record a load writes. A file that fails to read part-way
// has already changed some of them: the copies put them back, so a damaged
// file leaves the state in use as it was. The copies are kept by the
// services between loads and assigned over, so each load reuses their
// memory: touching tens of megabytes of fresh memory costs more than the
// copy itself. The large arrays' values go into one block asked of the
// system at once (see core/BulkRoom.h), the rest of their records is copied
// as it stands.
struct LoadScratch {
    void Take(Session& s) {
        EachRecord(s, *this, [](const auto& from, auto& copy) { copy = from; });
        arrays.Save([&](auto f) {
            EachLargeRecord(s, *this, [&](auto& record, auto&) { EachLargeArray(record, f); });
        });
        EachLargeRecord(s, *this, [](auto& from, auto& copy) {
            WithoutLargeArrays(from, [&] {
                if (copy)
                    *copy = from;
                else
                    copy.emplace(from);
            });
        });
    }

    // Swapped rather than moved, so the scratch keeps the memory the
    // session gives up for the next load.
    void RestoreTo(Session& s) {
        EachRecord(s, *this, [](auto& record, auto& copy) {
            using std::swap;
            swap(record, copy);
        });
        EachLargeRecord(s, *this, [](auto& record, auto& copy) {
            WithoutLargeArrays(record, [&] {
                using std::swap;
                swap(record, *copy);
            });
        });
        arrays.Restore([&](auto f) {
            EachLargeRecord(s, *this, [&](auto& record, auto&) { EachLargeArray(record, f); });
        });
    }

    // Calls f(the session's record, its copy) for every record a load
    // writes but those below.
    template <class S, class F> static void EachRecord(S& s, LoadScratch& c, F f) {
        f(s.sweepPlan, c.sweepPlan);
        f(s.calibration, c.calibration);
        f(s.calKit, c.calKit);
        f(s.calStore.KitPathP1, c.kitPathP1);
        f(s.calStore.KitPathP2, c.kitPathP2);
        f(s.display, c.display);
        f(s.markers, c.markers);
        f(s.refPlanes, c.refPlanes);
        f(s.zo, c.zo);
        f(s.timeDomain, c.timeDomain);
        f(s.colourScheme, c.colourScheme);
        f(s.windows, c.windows);
    }

    // The same for the records with large arrays, whose copies are made on
    // the first load without them.
    template <class F> static void EachLargeRecord(Session& s, LoadScratch& c, F f) {
        f(s.errorTerms, c.errorTerms);
        f(s.backupTerms, c.backupTerms);
        f(s.measured, c.measured);
        f(s.traces, c.traces);
        f(s.limits, c.limits);
    }

    SweepPlan sweepPlan;
    CalibrationState calibration;
    CalKitPort calKit;
    std::string kitPathP1, kitPathP2;
    DisplaySettings display;
    MarkerSetting markers;
    ReferencePlanes refPlanes;
    ZoConversion zo;
    TimeDomainSettings timeDomain;
    ColourScheme colourScheme;
    WindowStates windows;
    std::optional<ErrorTermSet> errorTerms, backupTerms;
    std::optional<MeasuredSParams> measured;
    std::optional<TraceData> traces;
    std::optional<LimitSettings> limits;
    SavedArrays arrays;
};

namespace statefile {

LoadScratch& TakeLoadScratch(AppServices& services, Session& s) {
    if (!services.loadScratch) services.loadScratch = std::make_shared<LoadScratch>();
    LoadScratch& saved = *services.loadScratch;
    saved.Take(s);
    return saved;
}

void RestoreLoadScratch(LoadScratch& saved, Session& s) {
    saved.RestoreTo(s);
}

} // namespace statefile
} // namespace vesk
