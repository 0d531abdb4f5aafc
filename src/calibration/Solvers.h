#pragma once

#include "core/records/CalKitState.h"

#include <string>

namespace vesk {

struct Session;

// The error-term solvers of Apply Cal. Each turns the raw standards that the
// steps left in the calibration store (and the raw thru and leakage they
// wrote into the error-term arrays) into terms, in place, at plan indices 0
// to NumPoints - 1, and sets CalDone. They check nothing: Apply Cal has made
// sure the steps were measured, and CDiv's divisor floor keeps a singular
// set of standards from failing (the terms are then meaningless).

// The most threads a solve spreads the points of a large plan over.
inline constexpr int kSolveThreads = 4;

// Port-1 directivity, source match and reflection tracking (S11 and S11+S21).
void SolveOnePort(Session& session);
// The S21 response: Etf := raw thru S21 - Exf (Exf := 0 without an isolation step).
void SolveResponseS21(Session& session);
// The S11+S21 enhanced response, after SolveOnePort: the thru's S21 freed of
// the port-1 mismatch; sets IsolationMethod from "Enhanced isolation".
void SolveS11S21(Session& session);
// Twelve terms with a kit on each port and a flush thru.
void Solve12TermTwoKits(Session& session);
// The same two solves with the points spread over at most `threads` threads
// (1: all on the calling thread). The terms come out the same whatever the
// count; the plain forms above take kSolveThreads.
void SolveOnePort(Session& session, int threads);
void Solve12TermTwoKits(Session& session, int threads);
// Twelve terms with the port-1 kit on both ports and the kit's defined thru.
void Solve12TermDefinedThru(Session& session);
// One-port terms of both ports, the error boxes and the transmission factor
// of an unknown reciprocal thru; asks for (or confirms) the thru's length.
// False when the user cancelled a question, or gave again a length and
// dielectric constant refused for choosing other roots than the estimate:
// the terms are then half solved and the caller must put back what it had.
// Why it was refused goes to `why` when given, else into a box.
bool SolveUnknownThru(Session& session, std::string* why = nullptr);

// ---- Building blocks shared by the solvers ---------------------------------

struct Cx {
    double re = 0, im = 0;
};

// The open capacitance floor: the one-port solve and the two-port solvers (F).
inline constexpr double kOnePortMinOpenC = 1e-23;
inline constexpr double kTwoPortMinOpenC = 1e-20;

// The true reflections of the kit's load, short and open at plan point n
// (1-based; the first point's frequency in CW mode), as the solvers model
// them.
struct StandardModels {
    Cx load, shortStd, open;
};
StandardModels ModelStandards(Session& session, const CalKitPortData& kit, int point,
                              double minOpenC);

// Solves M = Ed + Er G / (1 - Es G) for three standards (rows load, short,
// open) by Cramer's rule.
struct OnePortTerms {
    Cx ed, es, er;
};
OnePortTerms SolveThreeStandards(const Session& session, Cx ml, Cx ms, Cx mo,
                                 const StandardModels& g);

// The points the unknown-thru length estimate uses: s to s + 5 (1-based).
// Plans too short for six points answer 0 (no estimate).
int UnknownThruEstimateStart(int numPoints);

} // namespace vesk
