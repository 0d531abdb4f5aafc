#pragma once

namespace vesk {

struct Session;

// The measuring steps of the calibration window. Each checks that a plan is
// loaded, optionally runs the ready check, sends the set-up command ("Ye"
// one direction, "YE" two-port) and waits 500 ms, asks the user to connect
// the standard, runs AverageCount sweeps reading every point with the
// measurement engine's readers, averages, and stores the raw ratios in the
// calibration store (the thru and isolation steps also in the error-term
// arrays, which the solvers turn into terms). A step reports only through
// AbortCalRequested: set when the user cancelled at the prompt, when Apply
// Cal was pressed during the sweeps, or when a point record came short
// ("Comms error, repeat cal step").

// S11 type, standard on port 1.
void Load_CalS11(Session& session);
void Short_Cal(Session& session);
void Open_CalS11(Session& session);
// S11+S21 type, standard on port 1 (the leakage is kept too).
void Load_CalS11S21(Session& session);
void Short_Cal3(Session& session);
void Open_CalS11S21(Session& session);
// Insertable type: the same standard on both ports at once.
void Load_CalIns(Session& session);
void Short_Cal2(Session& session);
void Open_CalIns(Session& session);
// One-kit type (…4) and unknown-thru type (…5, …2: one full reading per
// point). loadOnPort1: load on port 1 and short on port 2, else the reverse.
void Match_Cal4(Session& session, bool loadOnPort1);
void Match_Cal5(Session& session, bool loadOnPort1);
// shortOnPort1: short on port 1 and open on port 2, else the reverse.
void ShortOpen_Cal(Session& session, bool shortOnPort1);
void ShortOpen_Cal2(Session& session, bool shortOnPort1);
// One-kit type: the open on port 1 (true) or port 2.
void Open_Cal4(Session& session, bool port1);

// Thru steps of the S21, S11+S21, insertable, one-kit and unknown-thru types.
void ThruCalS21(Session& session);
void ThruCalS11S21(Session& session);
void ThruCalIns(Session& session);
void ThruCal4(Session& session);
void ThruCal5(Session& session);
// Isolation steps of the S21 and S11+S21 types and of the two-port types.
void IsoCalS21(Session& session);
void IsoCalS11S21(Session& session);
void IsoCal2Port(Session& session);

// Stops a running sweep: "O", then the reply read byte by byte until it ends
// in "XX" or 2 s have passed since the first byte was asked for, then purge.
void AbortSweep(Session& session);

} // namespace vesk
