"""own_runtime_bound.py OWN_RUNTIME: scripts/own-runtime's ending of a run
has a bound. A process that does not end when killed (one waiting in the
kernel, state D, which no signal ends until it is let go) stands in here as
a real process of the run's session whose signals the runner's os.kill never
delivers: the ending gives up KILL_WAIT seconds after its SIGKILL, answers
it, and names it, instead of waiting for ever. A process that ends on the
first signal is still ended."""
import importlib.machinery
import importlib.util
import os
import signal
import subprocess
import sys
import time


def load(path):
    loader = importlib.machinery.SourceFileLoader("own_runtime", path)
    spec = importlib.util.spec_from_loader("own_runtime", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def main(path):
    runtime = load(path)
    runtime.GRACE, runtime.KILL_WAIT = 0.2, 1.0
    problems = []

    # A session of two: its leader, which ends on SIGTERM, and a child that
    # stands for one stuck in the kernel.
    leader = subprocess.Popen(["sh", "-c", "sleep 120 & wait"], start_new_session=True)
    deadline = time.monotonic() + 10
    while len(runtime.members(leader.pid)) < 2 and time.monotonic() < deadline:
        time.sleep(0.01)
    others = [p for p in runtime.members(leader.pid) if p != leader.pid]
    if len(others) != 1:
        leader.kill()
        print("the session did not start: %r" % runtime.members(leader.pid))
        return 1
    stuck = others[0]

    real_kill = os.kill

    def kill(pid, number):
        if pid != stuck:  # never delivered to it, as to a process in state D
            real_kill(pid, number)

    runtime.os.kill = kill
    try:
        began = time.monotonic()
        left = runtime.end_session(leader.pid, signal.SIGTERM, leader.poll)
        took = time.monotonic() - began
        named = runtime.described(stuck)
    finally:
        runtime.os.kill = real_kill
        real_kill(stuck, signal.SIGKILL)
        leader.kill()
        leader.wait()
    if left != [stuck]:
        problems.append("the ending answered %r, not the stuck process %d" % (left, stuck))
    if not runtime.GRACE + runtime.KILL_WAIT <= took < runtime.GRACE + runtime.KILL_WAIT + 3:
        problems.append("the ending took %.1f s, not its bound" % took)
    if leader.returncode != -signal.SIGTERM:
        problems.append("the leader ended with %r, not by SIGTERM" % leader.returncode)
    if not named.startswith("%d (sleep, state " % stuck):
        problems.append("the stuck process reads %r" % named)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
