#pragma once

namespace vesk {

struct Session;

// The back-up of an applied calibration: every error-term array with the
// plan it was measured on, from which a later plan re-interpolates the
// terms or to which it returns.

// The plan in force becomes the back-up plan; the terms of its points are
// copied into the back-up arrays.
void CopyTerms(Session& session);
// The back-up plan becomes the plan in force again with the backed-up terms,
// and the hardware correction factors follow the plan.
void RestoreTerms(Session& session);
// Every term re-interpolated from the back-up onto the plan in force (a
// natural cubic spline per array; outside the back-up span the end cubics
// extrapolate), advancing the calibration window's progress bar, then the
// hardware correction factors for the plan.
void AllNewTerms(Session& session);
// The same for a CW plan: its points are 10 Hz apart for the upload alone
// and all measure at about its one frequency, so those that run past the
// back-up span's end take the terms of that end, not the end cubic's
// extrapolation (over the 10 Hz steps of a calibration made on a CW plan it
// would run off within a few points).
void AllNewTermsHeldInSpan(Session& session);

} // namespace vesk
