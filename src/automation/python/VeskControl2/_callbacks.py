"""The message, input and poll callbacks, what each thread keeps for them,
and the exceptions they (or a signal handler in them) raise during a call."""

import operator as _operator
import sys as _sys
import threading as _threading

from ._calls import _forget_last_error
from ._errors import _short
from ._library import _PollCallback, library


class _ThisThread(_threading.local):
    """What the package keeps for each thread:

    failure    what a callback raised (or the error of its wrong answer) during
               the running call: the library ends that call, and the call
               raises it;
    callbacks  the trampolines the library holds for this thread: the
               callbacks belong to the thread's state, not to the object
               that set them, so they outlive a closed object;
    retired    trampolines replaced during a call (one may be running):
               kept until the next call made outside any callback;
    running    this thread's calls running now (_RunningCall), innermost
               last (a callback's calls inside)."""

    def __init__(self):
        self.failure = None
        self.callbacks = {}
        self.retired = []
        self.running = []

    def keep(self, kind, trampoline):
        old = self.callbacks.get(kind)
        if old is not None:
            self.retired.append(old)
        self.callbacks[kind] = trampoline


_this_thread = _ThisThread()


def _fail_call(error):
    if _this_thread.failure is None:
        _this_thread.failure = error


# A signal handler that raises (Ctrl-C's KeyboardInterrupt, an alarm
# watchdog's exception) runs at the first line of whatever Python code runs
# next on the main thread: while the library works, that is one of the
# package's callbacks, before its try. ctypes then hands the exception to
# sys.unraisablehook. While a call of the package runs, the hook below takes
# such an exception as the callback's own: the call ends (error 18 inside)
# and raises it.
_CALLBACK_MARK = "_veskcontrol2_callback"
_hook_lock = _threading.Lock()
# The calls of every thread that hold the hook; it is the package's while
# there is one.
_hook_calls = set()
_hook_before = None


def _from_callback(unraisable):
    """Whether an unraisable exception escaped one of the package's callbacks."""
    if getattr(unraisable.object, _CALLBACK_MARK, False):
        return True
    # Newer Pythons pass the callback in the message alone.
    return unraisable.object is None and "ctypes callback" in (unraisable.err_msg or "")


def _unraisable(unraisable):
    here = _this_thread
    if here.running and _from_callback(unraisable):
        error = unraisable.exc_value
        _fail_call(error if error is not None else unraisable.exc_type())
        # The callback may have written its answer before the exception came:
        # the call ends all the same.
        library.VeskControl2_RequestStop(here.running[-1].handle)
        return
    (_hook_before or _sys.__unraisablehook__)(unraisable)


# Taking and giving back the hook may each be done twice for one call (see
# _RunningCall): the second time changes nothing.
def _hook_enter(call):
    global _hook_before
    with _hook_lock:
        if not _hook_calls and _sys.unraisablehook is not _unraisable:
            _hook_before, _sys.unraisablehook = _sys.unraisablehook, _unraisable
        _hook_calls.add(call)


def _hook_leave(call):
    with _hook_lock:
        _hook_calls.discard(call)
        # A hook the script set meanwhile stays.
        if not _hook_calls and _sys.unraisablehook is _unraisable:
            _sys.unraisablehook = _hook_before


class _RunningCall:
    """Marks a method call of this thread for its whole length: what its
    callbacks (or a signal handler in them) raise is kept for it, apart from
    the failure of a call around it (a callback's own calls).

    A signal handler that raises (Ctrl-C, a watchdog alarm) may do so between
    any two steps of enter() and leave(), or before their first. leave() is
    therefore called twice, the second call finishing what the exception cut
    short of the first, and each of its steps undoes what enter() did, at most
    once. The interpreter runs a handler only where code calls a function or
    loops, so the statements that change the bookkeeping call nothing: each
    is done whole or not at all."""

    def __init__(self, handle):
        self.handle = handle
        # The number of calls this one runs inside; None while it is not in
        # the thread's list of running calls.
        self.depth = None
        self.outer = self.failure = None

    def enter(self):
        here = _this_thread
        depth = len(here.running)
        if not depth:
            here.retired = []  # no callback of this thread is running
        self.outer, here.failure, self.depth = here.failure, None, depth
        here.running.append(self)
        _hook_enter(self)

    def leave(self):
        here = _this_thread
        if self.depth is not None:
            # This call and any inner one a signal left behind; what the
            # callbacks raised, for the caller to raise.
            del here.running[self.depth:]
            self.failure, here.failure, self.depth = here.failure, self.outer, None
        _hook_leave(self)


def _callback(function):
    """function marked as one of the package's callbacks."""
    setattr(function, _CALLBACK_MARK, True)
    return function


@_callback
def _poll(_user, answer):
    # The library asks here, during long work, whether the call goes on.
    # Pending signal handlers run before this line; one that raised leaves
    # the answer at "end the call".
    answer[0] = 0


_POLL = _PollCallback(_poll)


_BUTTONS = "0 OK, 1 Cancel, 2 Abort, 3 Retry, 4 Ignore, 5 Yes, 6 No"


def _callable(func, method_name, signature):
    """TypeError naming the argument for a callback that cannot be called:
    refused when it is set, not when the first box calls it."""
    _forget_last_error()
    if func is not None and not callable(func):
        raise TypeError("%s() argument 1 (func) is %s, of type %s; give a function %s or None"
                        % (method_name, _short(repr(func)), type(func).__name__, signature))


def _button(answer):
    """The C answer of a message callback's answer: a button number or None."""
    if answer is None:
        return -1
    if isinstance(answer, bool):
        raise TypeError("the message callback answered %r; give a button number (%s) or None"
                        % (answer, _BUTTONS))
    try:
        button = _operator.index(answer)
    except TypeError:
        raise TypeError("the message callback answered %s; give a button number (%s) or None"
                        % (_short(repr(answer)), _BUTTONS)) from None
    if not 0 <= button <= 6:
        raise ValueError("the message callback answered %s; give a button number (%s) or None"
                         % (_short(repr(answer)), _BUTTONS))
    return button
