#pragma once

#include <string>

namespace vesk {

struct Session;

// "CalKitForm" ("Calibration Kit Parameters"): the kits of both ports as a
// working copy in the window record's boxes. A load button only previews a
// kit file (and remembers it); Apply makes the boxes and the remembered
// files the kits in use.

void CalKitFormLoad(Session& session);
void EnsureCalKitFormLoaded(Session& session);
// "Load P1 Kit" (port 1) and "Load P2 Kit" (port 2).
void CalKitLoadClick(Session& session, int port);
// "Apply".
void CalKitApplyClick(Session& session);

} // namespace vesk
