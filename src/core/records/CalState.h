#pragma once

#include "core/PointArrays.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The measurement mode a calibration was taken in, as
// CalibrationState::MeasMode names it: "S11", "S21", "both" (S11+S21), "All"
// (two kits, or an unknown thru) or "Alln" (one kit with its defined thru).
enum class CalMeasMode : std::uint8_t { S11, S21, Both, All, Alln };

// The mode a name names, exactly as written (a file may hold any text);
// nothing for another text.
inline std::optional<CalMeasMode> CalMeasModeOf(std::string_view name) {
    if (name == "S11") return CalMeasMode::S11;
    if (name == "S21") return CalMeasMode::S21;
    if (name == "both") return CalMeasMode::Both;
    if (name == "All") return CalMeasMode::All;
    if (name == "Alln") return CalMeasMode::Alln;
    return std::nullopt;
}

// Which calibration is in force and how it was taken.
struct CalibrationState {
    bool CalDone = false;
    bool CalS11 = false;
    bool CalS21 = false;
    bool CalS11S21 = false;
    bool Cal12Term = false;
    bool CalUnknownThru = false;
    // The calibration's thru has been measured (cleared while it is repeated).
    bool ThruCalDone = false;
    // The latest step was an isolation step (a thru step clears it): plain
    // isolation then keeps the crosstalk that step measured.
    bool IsolationStepLatest = false;
    std::int16_t CalLevel = 0; // port-1 level the calibration was taken at (dBm)
    std::int16_t CalAverages = 1;
    std::string MeasMode = "S11";     // a CalMeasMode's name, or what a file held
    std::int16_t IsolationMethod = 0; // 0 plain, 1 enhanced
    bool CalInterpolated = false;
    double UnknownThruLength = 0; // m
    double UnknownThruEffDielectric = 1;
    // The plan the back-up terms belong to (Hz).
    double BackupStart = 0, BackupStop = 0, BackupStep = 0;
    std::int16_t BackupPoints = 0;
};

// The error terms of a calibration, real and imaginary parts apart, one value
// per plan point. Forward (f) and reverse (r): directivity Ed, reflection
// tracking Er, source match Es, crosstalk Ex, transmission tracking Et, load
// match El; the crosstalk as measured Ex0 and the enhanced-isolation
// coefficients ExK1, ExK2; the unknown-thru error boxes and transmission factor.
struct ErrorTermSet {
    PlanArray<double> EdfRe = MakePlanArray<double>(), EdfIm = MakePlanArray<double>();
    PlanArray<double> ErfRe = MakePlanArray<double>(), ErfIm = MakePlanArray<double>();
    PlanArray<double> EsfRe = MakePlanArray<double>(), EsfIm = MakePlanArray<double>();
    PlanArray<double> ExfRe = MakePlanArray<double>(), ExfIm = MakePlanArray<double>();
    PlanArray<double> EtfRe = MakePlanArray<double>(), EtfIm = MakePlanArray<double>();
    PlanArray<double> EdrRe = MakePlanArray<double>(), EdrIm = MakePlanArray<double>();
    PlanArray<double> ErrRe = MakePlanArray<double>(), ErrIm = MakePlanArray<double>();
    PlanArray<double> EsrRe = MakePlanArray<double>(), EsrIm = MakePlanArray<double>();
    PlanArray<double> ExrRe = MakePlanArray<double>(), ExrIm = MakePlanArray<double>();
    PlanArray<double> EtrRe = MakePlanArray<double>(), EtrIm = MakePlanArray<double>();
    PlanArray<double> ElfRe = MakePlanArray<double>(), ElfIm = MakePlanArray<double>();
    PlanArray<double> ElrRe = MakePlanArray<double>(), ElrIm = MakePlanArray<double>();
    PlanArray<double> Exf0Re = MakePlanArray<double>(), Exf0Im = MakePlanArray<double>();
    PlanArray<double> Exr0Re = MakePlanArray<double>(), Exr0Im = MakePlanArray<double>();
    PlanArray<double> ExfK1Re = MakePlanArray<double>(), ExfK1Im = MakePlanArray<double>();
    PlanArray<double> ExrK1Re = MakePlanArray<double>(), ExrK1Im = MakePlanArray<double>();
    PlanArray<double> ExfK2Re = MakePlanArray<double>(), ExfK2Im = MakePlanArray<double>();
    PlanArray<double> ExrK2Re = MakePlanArray<double>(), ExrK2Im = MakePlanArray<double>();
    // UtBox1[k] / UtBox2[k] for k = 1 to 8 (element 0 unused).
    std::array<PlanArray<double>, 9> UtBox1{MakeBoxes()}, UtBox2{MakeBoxes()};
    PlanArray<double> UtTransRe = MakePlanArray<double>(), UtTransIm = MakePlanArray<double>();

private:
    static std::array<PlanArray<double>, 9> MakeBoxes() {
        std::array<PlanArray<double>, 9> boxes;
        for (auto& b : boxes)
            b = MakePlanArray<double>();
        return boxes;
    }
};

// Every array of a term set: the real and imaginary pairs in the order
// declared above, UtTransRe and UtTransIm last of them, then UtBox1[1],
// UtBox2[1], UtBox1[2] and so on to UtBox2[8].
template <class E> auto TermArrays(E& e) {
    std::array<decltype(&e.EdfRe), 38 + 16> all{
        &e.EdfRe,   &e.EdfIm,     &e.ErfRe,    &e.ErfIm,   &e.EsfRe,   &e.EsfIm,   &e.ExfRe,
        &e.ExfIm,   &e.EtfRe,     &e.EtfIm,    &e.EdrRe,   &e.EdrIm,   &e.ErrRe,   &e.ErrIm,
        &e.EsrRe,   &e.EsrIm,     &e.ExrRe,    &e.ExrIm,   &e.EtrRe,   &e.EtrIm,   &e.ElfRe,
        &e.ElfIm,   &e.ElrRe,     &e.ElrIm,    &e.Exf0Re,  &e.Exf0Im,  &e.Exr0Re,  &e.Exr0Im,
        &e.ExfK1Re, &e.ExfK1Im,   &e.ExrK1Re,  &e.ExrK1Im, &e.ExfK2Re, &e.ExfK2Im, &e.ExrK2Re,
        &e.ExrK2Im, &e.UtTransRe, &e.UtTransIm};
    for (int b = 1; b <= 8; ++b) {
        all[std::size_t(36 + 2 * b)] = &e.UtBox1[std::size_t(b)];
        all[std::size_t(37 + 2 * b)] = &e.UtBox2[std::size_t(b)];
    }
    return all;
}

// The factory's transmission correction tables (2 GHz to 6 GHz in 40 MHz
// steps: forward real and imaginary, reverse real and imaginary) and the two
// complex factors per plan point splined from them (1 below 2 GHz), which
// the unknown-thru correction divides the transmissions by.
inline constexpr int kFactoryCorrPoints = 101;
struct HardwareCorrections {
    std::array<float, kFactoryCorrPoints> FactoryCorr1{}, FactoryCorr2{}, FactoryCorr3{},
        FactoryCorr4{};
    PlanArray<double> HwCorrFwdRe = MakePlanArray<double>(1.0),
                      HwCorrFwdIm = MakePlanArray<double>();
    PlanArray<double> HwCorrRevRe = MakePlanArray<double>(1.0),
                      HwCorrRevIm = MakePlanArray<double>();
    bool HardwareCorrectionsOff = false; // switched off from the diagnostics
};

} // namespace vesk
