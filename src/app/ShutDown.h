#pragma once

// The ways out of the running program and back in: Exit, the close box,
// Re-Start Program, and View Log.

namespace vesk {

struct Session;
class AppServices;

void Exit_Click(Session& session, AppServices& services);
// Saves the state and the diagnostic log line and asks the host to end the
// program; nothing else runs afterwards.
void ShutDown(Session& session, AppServices& services);
// The close box. Answers true to keep the window open: when the user says
// No, or while a loop still has to return (the program then ends as soon as
// it has).
bool Form_QueryUnload(Session& session, AppServices& services);
void ReStart_Click(Session& session, AppServices& services);
void ViewLog_Click(Session& session, AppServices& services);

// What START does once its loop has returned: the shut-down, restart or
// close that was asked for while the loop ran.
void AfterLoopRequests(Session& session, AppServices& services);

} // namespace vesk
