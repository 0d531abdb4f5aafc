#pragma once

// A run of a test's work (a save, or a click that saves) killed (SIGKILL)
// just before one of the file calls it makes (support/FileCalls.h), again
// and again: once before each call, each run in a child process of its own,
// so that what a kill at any moment leaves is checked after each. Link
// tests/support/FileCalls.cpp into the test program to use it.

#include "support/FileCalls.h"
#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vesk::test {

// How one run ended, as the check is handed it.
struct KilledRun {
    long call = 0;       // the call (from 1) it was to be killed before
    bool killed = false; // killed there; else it ended first, with `exit`
    int exit = 0;        // the work's answer, or 200 + the signal that ended it
    bool enough = false; // set by the check: no more runs are needed
};

// Starts `work` in a child process and answers its process id; the child
// ends with what `work` answers.
using ChildStart = std::function<pid_t(const std::function<int()>& work)>;

// The work to kill, and what is checked after each run.
struct KillRuns {
    // Puts back, in this process, what each run starts from.
    std::function<void()> setUp = [] {};
    // The run, in a child process started by `inChild` (as another user, in
    // another home...), by default a plain tied child.
    std::function<int()> work = [] { return 0; };
    std::function<void(KilledRun&)> check = [](KilledRun&) {};
    ChildStart inChild = nullptr;
    // Which calls a run is killed before. Unsampled: the first, then each
    // `next` of the one before, until a run ends before its call (it made
    // fewer), `limit` calls at most. Sampled: the calls of a whole run,
    // counted first (in a child as the others), thinned as `KillPoints` does,
    // then one past the last, where the run ends.
    bool sampled = false;
    std::function<long(long)> next = [](long call) { return call + 1; };
    long limit = 1000;
};

// The end of the child `child`: its exit status, or 200 + the signal that
// ended it; -1 where there is none (a fork that failed). A wait a signal
// interrupts (EINTR) waits again: the child has not ended.
inline int EndOf(pid_t child) {
    int status = 0;
    if (child <= 0) return -1;
    pid_t ended = -1;
    do
        ended = ::waitpid(child, &status, 0);
    while (ended < 0 && errno == EINTR);
    if (ended != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// `work` in a child started by `inChild` (a plain tied child where none).
inline pid_t StartChild(const ChildStart& inChild, const std::function<int()>& work) {
    if (inChild) return inChild(work);
    const pid_t child = ForkTied();
    if (child == 0) ::_exit(work());
    return child;
}

// The end of a run of `work` in a child started by `inChild`, killed before
// its file call `call` (from 1): its exit status, or 200 + SIGKILL.
inline int RunKilledAt(long call, const std::function<int()>& work,
                       const ChildStart& inChild = nullptr) {
    return EndOf(StartChild(inChild, [&] {
        KillAtFileCall(call);
        const int answer = work();
        KillAtFileCall(0);
        return answer;
    }));
}

// The file calls `work` makes run whole, counted, in a child started by
// `inChild`. None where the child could not tell them all.
inline std::optional<std::vector<FileCall>> FileCallsOfRun(const ChildStart& inChild,
                                                           const std::function<int()>& work) {
    static const char* const kinds[] = {"write", "pwrite", "ftruncate", "fsync", "fallocate"};
    struct Record {
        int kind, fd;
    };
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t child = StartChild(inChild, [&] {
        ::close(fds[0]);
        KillAtFileCall(1L << 40);
        work();
        const long made = FileCallsMade();
        const std::vector<FileCall> calls = FileCallsSeen();
        KillAtFileCall(0);
        if (made != long(calls.size())) return 1; // more than are seen
        for (const FileCall& call : calls) {
            Record r{-1, call.fd};
            for (int k = 0; k < int(std::size(kinds)); ++k)
                if (std::strcmp(call.name, kinds[k]) == 0) r.kind = k;
            if (r.kind < 0 || ::write(fds[1], &r, sizeof r) != ssize_t(sizeof r)) return 1;
        }
        return 0;
    });
    ::close(fds[1]);
    std::vector<FileCall> calls;
    for (Record r; ::read(fds[0], &r, sizeof r) == ssize_t(sizeof r);)
        calls.push_back({kinds[r.kind], r.fd});
    ::close(fds[0]);
    if (EndOf(child) != 0) return std::nullopt;
    return calls;
}

// Runs `runs.work` killed before each call in turn (`KillRuns`), `setUp`
// before each run, and hands `check` how each ended, under a trace of the
// call, until a run ends before its call, the check has had enough, or a
// check fails fatally. Fails where every run was killed, the last at the
// last call tried. Answers how the last run ended.
inline KilledRun KillAtEveryCall(const KillRuns& runs) {
    std::vector<long> points;
    if (runs.sampled) {
        runs.setUp();
        const std::optional<std::vector<FileCall>> calls = FileCallsOfRun(runs.inChild, runs.work);
        if (!calls) {
            ADD_FAILURE() << "the calls of a whole run could not be counted";
            return {};
        }
        points = KillPoints(*calls);
    }
    KilledRun run;
    for (std::size_t i = 0;; ++i) {
        const long call = runs.sampled ? (i < points.size() ? points[i] : 0)
                          : i == 0     ? 1
                                       : runs.next(run.call);
        if (call == 0 || (!runs.sampled && call > runs.limit)) {
            ADD_FAILURE() << "the run never ended: killed before call " << run.call
                          << ", the last tried";
            return run;
        }
        SCOPED_TRACE("killed before call " + std::to_string(call));
        runs.setUp();
        if (::testing::Test::HasFatalFailure()) return run;
        const int exit = RunKilledAt(call, runs.work, runs.inChild);
        run = {call, exit == 200 + SIGKILL, exit, false};
        runs.check(run);
        if (!run.killed || run.enough || ::testing::Test::HasFatalFailure()) return run;
    }
}

} // namespace vesk::test
