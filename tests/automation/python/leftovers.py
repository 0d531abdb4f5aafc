"""The tests' folders, removed after the test and also when its process is
killed (its time limit, a kill by hand, Ctrl-C of the whole run), when no
cleanup runs. They go to the remover the C++ tests' folders go to
(tests/support/Leftovers.h, LeftoversRemover.cpp): a process in a session of
its own that reads lines "+<folder>" (remove it at the end) and "-<folder>"
(no longer) from a socket only this process holds, and once that closes
(however this process ended) removes the folders still named to it."""

import contextlib
import os
import shutil
import socket
import subprocess
import tempfile
import threading

# The build's remover, which ctest names to every Python test.
REMOVER = os.environ.get("VESK_LEFTOVERS_REMOVER", "")

_lock = threading.Lock()
_channel = None


def _started():
    """This process's end of the remover's channel, None where no remover
    could be started (the folders then go only as the tests remove them)."""
    global _channel
    if _channel is None and REMOVER and os.access(REMOVER, os.X_OK):
        ours, theirs = socket.socketpair()
        try:
            # The first process ends once the remover, no child of ours,
            # has started.
            started = subprocess.run([REMOVER, "--detach"], stdin=theirs,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     timeout=60)
        except (OSError, subprocess.TimeoutExpired):
            started = None
        theirs.close()
        if started is not None and started.returncode == 0:
            ours.setblocking(False)
            _channel = ours
        else:
            ours.close()
    return _channel


def _send(what, folder):
    with _lock:
        channel = _started()
        if channel is None:
            return
        try:
            channel.send((what + folder + "\n").encode(errors="surrogateescape"))
        except OSError:
            pass  # a remover gone costs nothing but its removals


def _made(mkdtemp_arguments):
    """A fresh folder (tempfile.mkdtemp), named to the remover."""
    with _lock:
        _started()  # first, so the folder is named the moment it is made
    folder = tempfile.mkdtemp(**mkdtemp_arguments)
    _send("+", folder)
    return folder


def _remove(folder):
    shutil.rmtree(folder, ignore_errors=True)
    _send("-", folder)


def temp_folder(test, **mkdtemp_arguments):
    """A fresh folder (tempfile.mkdtemp), removed after `test`, a TestCase,
    and by the remover should the test's process be killed first."""
    folder = _made(mkdtemp_arguments)
    test.addCleanup(_remove, folder)
    return folder


@contextlib.contextmanager
def removed_folder(**mkdtemp_arguments):
    """The same for a script that is no TestCase: a fresh folder, removed
    when the block ends, and by the remover should the process be killed
    first."""
    folder = _made(mkdtemp_arguments)
    try:
        yield folder
    finally:
        _remove(folder)
