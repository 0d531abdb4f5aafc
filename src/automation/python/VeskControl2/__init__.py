"""VeskControl2: drive the VeskVNA analyser from Python.

    import VeskControl2
    with VeskControl2.VeskVNA_2(strict=True) as vna:
        vna.FND()
        vna.SetFreqPlan(Fstart=1000, Fstep=1, i=101, P=0, b=1000)
        ...

The methods (METHODS, in slot order) keep the automation class's names and
arguments and answer its texts (FND and FNDSN the serial number as an int).
help() on a method gives its arguments with their units: frequencies in MHz
(answers give Hz), IF bandwidth in Hz, levels in dBm, reference planes in
metres, time-domain times in ns. A failed call raises VeskControl2Error
naming the method and, for a conversion error, the argument; with
strict=True every answer the library gives with a failure reason
("Error...", "No Response...", "No cal", FND's 0, GetInfo("HWSN")'s "0"
without an instrument, ...) raises FailureAnswer as well, and Measure
refuses a keyword it would let pass unchecked (ValueError).
A value of the wrong type (a list, an array, bytes or a path object for a
number, a number for a text) raises TypeError naming the argument.
An exception raised in a message or input callback ends the call that
showed the box and comes out of that call; so does one a signal handler
raises while a call runs (Ctrl-C's KeyboardInterrupt ends a long sweep
within a fraction of a second).
Only the standard library is needed; trace helpers give numpy arrays when
numpy is installed.

The library libVeskControl2.so is the file named by the environment variable
VESKCONTROL2_LIBRARY when that is set (and only that file); otherwise the
first found of: beside this package, the lib folder of the prefix the
package was installed in, the system's library search path.
library_path names the file loaded.
"""

import ctypes as _ctypes
import math as _math
import numbers as _numbers
import operator as _operator
import os as _os
import sys as _sys
import threading as _threading

from . import _methods
from ._methods import METHODS

__all__ = ["VeskVNA_2", "VeskControl2Error", "InterfaceRefused", "FailureAnswer", "library",
           "library_path", "METHODS", "__version__"]

# The project's version; the library of the same build carries it too.
__version__ = "0.1"

_LIBRARY_NAME = "libVeskControl2.so"
_LIBRARY_VARIABLE = "VESKCONTROL2_LIBRARY"

# Kinds of argument values of the C interface.
# (0, the empty value, is the C callers' only: Python callers cannot pass None.)
_BOOL, _INT, _DOUBLE, _TEXT = 1, 2, 3, 4
_BUFFER_TOO_SMALL = -6
_NO_UI = -5
_BAD_ARGUMENT = -7
_INT64 = 2 ** 63

# The library's run-time error numbers the package raises or looks at, by the
# names of its enumeration (ErrorNumber, core/Errors.h).
_OVERFLOW, _OUT_OF_MEMORY = 6, 7

# FailureAnswer's str() shows at most this much of the answer (TestLimits and
# GetData answers run to thousands of characters).
_SHORT_ANSWER = 80


class VeskControl2Error(Exception):
    """A failed call. number is the run-time error number (13 "Type mismatch",
    6 "Overflow", 18 "User interrupt occurred", ...), source and description
    the library's; method names the method called, and for a conversion
    error argument and position (counted from 1) the argument that could not
    be converted (None when the library's error is not one argument's)."""

    def __init__(self, number, source, description, method=None, argument=None,
                 position=None, value=None):
        self.number = number
        self.source = source
        self.description = description
        self.method = method
        self.argument = argument
        self.position = position
        where = method or ""
        if argument is not None:
            where += ", argument %d (%s = %s)" % (position, argument, _short(repr(value)))
        super().__init__("%s%d: %s" % (where + ": " if where else "", number, description))


class InterfaceRefused(VeskControl2Error):
    """The library did not run the call: unknown method, wrong argument
    count, wrong thread, a call still running, buffer too small (number < 0).
    In strict mode also -5: a method that shows a window could not show it
    (no display) and did nothing; answer is what it answered."""

    answer = None


class FailureAnswer(VeskControl2Error):
    """strict mode: the method answered a failure text, or answered "OK"
    while a box it showed said that what was asked is not in force (box is
    then that box's text, otherwise None). method is the method, answer the
    whole answer, message a short one (the answer cut to a sensible length,
    as str() shows it). reason says why: the argument refused and what it
    takes ("Pnt = 0: ..."), the file and what failed ("Cannot read <file>:
    ..."), or what failed; None when the library gave none. number is None:
    the call itself succeeded. For trace() and sparameter() answer is the
    (x, values) they answer otherwise."""

    def __init__(self, method, answer, box=None, reason=None):
        self.answer = answer
        self.box = box
        self.reason = reason
        text = isinstance(answer, str)
        self.message = "%s answered %s" % (method, _short(repr(answer)) if text
                                           else "%d points" % len(answer[0]))
        if text and len(answer) > _SHORT_ANSWER:
            self.message += " (%d characters)" % len(answer)
        if box is not None:
            self.message += " after the box %s" % _short(repr(box))
        if reason is not None:
            self.message += " (%s)" % reason
        Exception.__init__(self, self.message)
        self.number = None
        self.source = method
        self.description = self.message
        self.method = method
        self.argument = self.position = None


def _short(text):
    return text if len(text) <= _SHORT_ANSWER else text[:_SHORT_ANSWER - 3] + "..."


class _Value(_ctypes.Structure):
    _fields_ = [("kind", _ctypes.c_int), ("i", _ctypes.c_int64), ("d", _ctypes.c_double),
                ("text", _ctypes.c_char_p)]


# The callbacks answer through a pointer that holds "end the call" until they
# write to it: a signal handler that raises at a callback's first line (before
# any try can catch it) leaves it so, and the box is never answered with
# what the callback did not choose.
_MessageCallback = _ctypes.CFUNCTYPE(None, _ctypes.c_void_p, _ctypes.c_char_p,
                                     _ctypes.c_char_p, _ctypes.c_int, _ctypes.c_int,
                                     _ctypes.POINTER(_ctypes.c_int))
_InputCallback = _ctypes.CFUNCTYPE(None, _ctypes.c_void_p, _ctypes.c_char_p,
                                   _ctypes.c_char_p, _ctypes.c_void_p, _ctypes.c_size_t,
                                   _ctypes.POINTER(_ctypes.c_int))
_PollCallback = _ctypes.CFUNCTYPE(None, _ctypes.c_void_p, _ctypes.POINTER(_ctypes.c_int))


def _places():
    """(place, file) pairs in the order they are tried."""
    chosen = _os.environ.get(_LIBRARY_VARIABLE)
    if chosen:
        # An explicit choice is the only one: a fallback would load another
        # build without a word.
        return [(_LIBRARY_VARIABLE, chosen)]
    here = _os.path.dirname(_os.path.abspath(__file__))
    places = [("beside the package", _os.path.join(here, _LIBRARY_NAME))]
    try:
        # Written by cmake --install: the install prefix's library folder,
        # relative to the installed package.
        from ._installed import LIBRARY_DIR
        prefix_lib = _os.path.join(here, LIBRARY_DIR)
    except ImportError:
        # pip or a plain copy: the interpreter's prefix (a venv's, say).
        prefix_lib = _os.path.join(_sys.prefix, "lib")
    places.append(("the install prefix",
                   _os.path.normpath(_os.path.join(prefix_lib, _LIBRARY_NAME))))
    # The dynamic linker's own search: LD_LIBRARY_PATH, its cache, /usr/lib ...
    places.append(("the system's library path", _LIBRARY_NAME))
    return places


# Functions a library must have to be this one.
_FUNCTIONS = ("VeskControl2_InterfaceVersion", "VeskControl2_Create", "VeskControl2_Destroy",
              "VeskControl2_MethodName", "VeskControl2_MethodArgCount",
              "VeskControl2_InvokeSlot", "VeskControl2_LastResult", "VeskControl2_LastError",
              "VeskControl2_GetTrace", "VeskControl2_SetMessageAnswerCallback",
              "VeskControl2_SetInputAnswerCallback", "VeskControl2_SetPollCallback",
              "VeskControl2_MessageCount",
              "VeskControl2_MessagesDropped", "VeskControl2_Message",
              "VeskControl2_ClearMessages", "VeskControl2_RequestStop")


def _load():
    tried = []
    for place, path in _places():
        if _os.path.sep in path and not _os.path.exists(path):
            tried.append("%s: %s (no such file)" % (place, path))
            continue
        try:
            lib = _ctypes.CDLL(path)
        except OSError as e:
            tried.append("%s: %s (%s)" % (place, path, e))
            continue
        missing = [name for name in _FUNCTIONS if not hasattr(lib, name)]
        if not missing:
            return lib, path
        tried.append("%s: %s (not the VeskControl2 library: no %s)"
                     % (place, path, ", ".join(missing)))
    raise OSError("libVeskControl2.so could not be loaded; tried " + "; ".join(tried))


class _DlInfo(_ctypes.Structure):
    _fields_ = [("fname", _ctypes.c_char_p), ("fbase", _ctypes.c_void_p),
                ("sname", _ctypes.c_char_p), ("saddr", _ctypes.c_void_p)]


def _file_of(lib, opened_as):
    """The file the dynamic linker loaded for lib (a name found on the
    system's path becomes the file's path)."""
    try:
        dladdr = _ctypes.CDLL(None).dladdr
        dladdr.argtypes = [_ctypes.c_void_p, _ctypes.POINTER(_DlInfo)]
        info = _DlInfo()
        if dladdr(_ctypes.cast(lib.VeskControl2_Create, _ctypes.c_void_p), _ctypes.byref(info)) \
                and info.fname:
            return _os.path.abspath(_os.fsdecode(info.fname))
    except (AttributeError, OSError):
        pass
    return opened_as


def _declare(lib):
    c = _ctypes
    lib.VeskControl2_Create.restype = c.c_void_p
    lib.VeskControl2_Destroy.argtypes = [c.c_void_p]
    lib.VeskControl2_MethodName.restype = c.c_char_p
    lib.VeskControl2_MethodName.argtypes = [c.c_int]
    lib.VeskControl2_MethodArgCount.argtypes = [c.c_int]
    lib.VeskControl2_InvokeSlot.argtypes = [c.c_void_p, c.c_int, c.POINTER(_Value), c.c_int,
                                            c.c_char_p, c.c_size_t, c.POINTER(c.c_size_t)]
    lib.VeskControl2_LastResult.argtypes = [c.c_char_p, c.c_size_t, c.POINTER(c.c_size_t)]
    lib.VeskControl2_LastError.argtypes = [c.c_char_p, c.c_size_t, c.c_char_p, c.c_size_t]
    lib.VeskControl2_GetTrace.argtypes = [c.c_void_p, c.c_char_p, c.c_char_p, c.c_int,
                                          c.POINTER(c.c_double), c.POINTER(c.c_double),
                                          c.POINTER(c.c_double), c.c_int, c.POINTER(c.c_int)]
    lib.VeskControl2_SetMessageAnswerCallback.argtypes = [c.c_void_p, _MessageCallback,
                                                          c.c_void_p]
    lib.VeskControl2_SetInputAnswerCallback.argtypes = [c.c_void_p, _InputCallback, c.c_void_p]
    lib.VeskControl2_SetPollCallback.argtypes = [c.c_void_p, _PollCallback, c.c_void_p]
    lib.VeskControl2_MessageCount.argtypes = [c.c_void_p]
    lib.VeskControl2_MessagesDropped.argtypes = [c.c_void_p]
    lib.VeskControl2_Message.argtypes = [c.c_void_p, c.c_int, c.c_char_p, c.c_size_t]
    lib.VeskControl2_ClearMessages.argtypes = [c.c_void_p]
    lib.VeskControl2_RequestStop.argtypes = [c.c_void_p]
    if hasattr(lib, "VeskControl2Sim_Connect"):
        hook = lib.VeskControl2Sim_Connect
        hook.argtypes = [c.c_char_p]
        hook.restype = c.c_int
        lib.VeskControl2Sim_Connect = _connector(hook)
    return lib


_SIM_DESCRIPTIONS = ('"load", "short", "open" (port 1; nothing on port 2), two of them'
                     ' joined by "," (port 1 first: "load,short"), "thru", "line:<ps>",'
                     ' "attenuator:<dB>", "open-ports"')


def _connector(hook):
    """The test library's hook as the guide shows it: called with a str (sent
    as UTF-8) or bytes, and an unknown description is an error rather than a
    silent 0. The text is converted here, not by ctypes: an exception raised
    while ctypes converts an argument (a watchdog alarm's, from a signal
    handler) would come out as ctypes.ArgumentError instead of itself."""

    def VeskControl2Sim_Connect(what):
        if isinstance(what, str):
            # A NUL, or a lone surrogate no byte stands for, is named as a
            # method names it.
            try:
                text = _text(what)
            except ValueError as e:
                raise ValueError("VeskControl2Sim_Connect() argument 1 (what): %s" % e) from None
        else:
            text = what
        if not isinstance(text, bytes):
            raise TypeError("VeskControl2Sim_Connect(%s): give a text"
                            % _short(repr(what)))
        if hook(text) != 1:
            raise ValueError("VeskControl2Sim_Connect(%r): not a description it knows (lower"
                             " case: %s)" % (what, _SIM_DESCRIPTIONS))
        return 1
    return VeskControl2Sim_Connect


_loaded, _opened_as = _load()
library = _declare(_loaded)
library_path = _file_of(library, _opened_as)
del _loaded, _opened_as

_library_methods = [(library.VeskControl2_MethodName(k), library.VeskControl2_MethodArgCount(k))
                    for k in range(len(METHODS))]
_package_methods = [(m.name.encode(), len(m.args)) for m in METHODS]
if _library_methods != _package_methods:
    # The first slot where they differ, named on both sides: a method the
    # library has and the package's table (VeskControl2/_methods.py) lacks
    # shows there.
    _slot = next(k for k, pair in enumerate(_library_methods) if pair != _package_methods[k])
    def _named(pair):
        return ("none" if pair[0] is None else
                "%s (%d arguments)" % (pair[0].decode(errors="replace"), pair[1]))
    raise OSError("%s does not carry the %d methods this package knows: slot %d is %s in the"
                  " library and %s in VeskControl2/_methods.py"
                  % (library_path, len(METHODS), _slot, _named(_library_methods[_slot]),
                     _named(_package_methods[_slot])))
del _library_methods, _package_methods

_INTEGER_ANSWERS = {"FND", "FNDSN"}
_NO_ANSWER = {"SelectSigGen", "SelectP1dB", "SelectAMPM", "SelectSaveMeas"}

def _text(text):
    """The library's bytes of a text: UTF-8, and a file name that is not
    valid UTF-8 (os.fsdecode's escapes) as its own bytes. ValueError for a
    NUL, which would end the text there."""
    if "\0" in text:
        raise ValueError("embedded null character")
    return text.encode("utf-8", "surrogateescape")


def _decimal_type():
    """decimal.Decimal once the script has imported decimal (no Decimal
    exists before that), else None."""
    decimal = _sys.modules.get("decimal")
    kind = getattr(decimal, "Decimal", None)
    return kind if isinstance(kind, type) else None


def _is_number(value):
    """Whether value is a real number the package passes as one: Python's,
    numpy's scalars, a Fraction, a Decimal. A truth value is none."""
    if _is_bool(value):
        return False
    decimal = _decimal_type()
    return isinstance(value, _numbers.Real) or (decimal is not None
                                                and isinstance(value, decimal))


def _decimal_float(value):
    """A Decimal as the double nearest to it. OverflowError beyond a double,
    as for an integer; a signalling NaN is the NaN it stands for."""
    if value.is_nan():
        return _math.nan
    number = float(value)
    if _math.isinf(number) and value.is_finite():
        raise OverflowError("beyond a 64-bit float")
    return number


def _value(arg):
    """The C value of an argument: a truth value, a number (_is_number) or a
    str. An integer beyond 64 bits goes as the number it is (the library
    then answers error 6 where the argument takes less); OverflowError when
    it is beyond even a double, a Fraction's or a Decimal's too."""
    v = _Value()
    if isinstance(arg, bool):
        v.kind, v.i = _BOOL, int(arg)
        return v
    if isinstance(arg, _numbers.Integral):
        arg = _operator.index(arg)  # numpy's integers as the int they are
    elif isinstance(arg, _numbers.Rational):
        arg = float(arg)  # a Fraction: its text "1/3" is no number
    elif isinstance(arg, _decimal_type() or ()):
        arg = _decimal_float(arg)
    if isinstance(arg, int) and -_INT64 <= arg < _INT64:
        v.kind, v.i = _INT, arg
    elif isinstance(arg, (int, float)):
        v.kind, v.d = _DOUBLE, float(arg)
    elif isinstance(arg, _numbers.Real) and not _math.isfinite(arg):
        # Another float type's NaN or infinity (numpy's float32, say) goes as
        # the number it is: its text "nan" would be refused as no number.
        v.kind, v.d = _DOUBLE, float(arg)
    else:
        # A str, or another float type's finite number as the text it shows
        # (numpy.float32(0.1) as 0.1, not as the double nearest to it).
        v.kind, v.text = _TEXT, _text(str(arg))
    return v


def _named(description, arguments):
    """(position from 1, name, value) of the argument a description of the
    library names ("Pnt = "abc": not a number (Type mismatch)"): arguments
    are (name, value) pairs in order, or (the library's name, name, value)
    where the package calls it otherwise. None when it names none of them."""
    named = description.partition(" = ")[0]
    for position, argument in enumerate(arguments, 1):
        library_name, name, value = argument if len(argument) == 3 else argument[:1] + argument
        if named == library_name:
            return position, name, value
    return None


def _last_error(status, method_name, arguments=()):
    """The library's error of the call that just returned; arguments, the
    call's (name, value) pairs, give the one its description names."""
    source = _ctypes.create_string_buffer(256)
    description = _ctypes.create_string_buffer(1024)
    library.VeskControl2_LastError(source, 256, description, 1024)
    cls = InterfaceRefused if status < 0 else VeskControl2Error
    text = description.value.decode(errors="replace")
    position, name, value = _named(text, arguments) or (None, None, None)
    return cls(status, source.value.decode(errors="replace"), text, method_name, name, position,
               value)


def _forget_last_error():
    """Clears the library's last error (every entry point but LastResult and
    LastError starts with none): a call the package refuses itself leaves
    no reason of the call before for VeskControl2_LastError to give."""
    library.VeskControl2_InterfaceVersion()


def _check(status, method_name):
    """Raises the library's error for a status other than 0."""
    if status != 0:
        raise _last_error(status, method_name)
    return status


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


# Boxes after which a method's "OK" is no success: (method, words of the box).
_FAILURE_BOXES = (("SetFreqPlan", "outside existing calibration span"),)


# What each kind of argument takes besides a str. A number is a real number
# (_is_number), never a truth value, which the library would read as -1 (its
# Boolean), numpy's as the text "True". A file name may be bytes or a path
# object, which a number never is. Nothing else is turned into its str(): a
# list would become a file name, an array or an object a number's text.
_NUMBER, _FILE, _TRUTH = "number", "file name", "truth value"
_TAKES = {_methods.NUMBER: (_NUMBER,), _methods.INT16: (_NUMBER,), _methods.TEXT: (_FILE,),
          _methods.VALUE: (_NUMBER, _FILE), _methods.BOOL: (_NUMBER, _TRUTH)}
_FILE_NAMES = (bytes, _os.PathLike)


def _refused_as(value, kind):
    """What value is, said where an argument of this kind refuses it; None
    where it takes it."""
    takes = _TAKES[kind]
    if isinstance(value, str):
        return None
    if _is_bool(value):
        return None if _TRUTH in takes else "%r, a truth value" % (value,)
    if _is_number(value):
        return None if _NUMBER in takes else "%s, a number" % _short(repr(value))
    if isinstance(value, _FILE_NAMES) and _FILE in takes:
        return None
    return "%s, of type %s" % (_short(repr(value)), type(value).__name__)


def _file_name(method_name, position, name, value):
    """A file name given as bytes or a path object as the str the library
    takes: its very bytes (os.fsdecode's escapes), the path's too."""
    try:
        return _os.fsdecode(value)
    except TypeError as e:
        # A path object whose __fspath__ gives neither str nor bytes.
        raise TypeError("%s() argument %d (%s) is %s: %s"
                        % (method_name, position, name, _short(repr(value)), e)) from None


def _is_bool(value):
    """Whether value is Python's or numpy's truth value. numpy is looked for
    only when the script has imported it (another thread may be importing it
    still: its truth values exist only once it has)."""
    if isinstance(value, bool):
        return True
    numpy_bool = getattr(_sys.modules.get("numpy"), "bool_", None)
    return isinstance(numpy_bool, type) and isinstance(value, numpy_bool)


def _call(self, slot, args):
    _forget_last_error()
    method = METHODS[slot]
    for k, (arg, value) in enumerate(zip(method.args, args)):
        if value is None:
            raise TypeError("%s() argument %d (%s) is None; give a %s: %s"
                            % (method.name, k + 1, arg.name, _methods.KIND_WORDS[arg.kind],
                               arg.text))
        what = _refused_as(value, arg.kind)
        if what is not None:
            raise TypeError("%s() argument %d (%s) is %s; give a %s: %s"
                            % (method.name, k + 1, arg.name, what,
                               _methods.KIND_WORDS[arg.kind], arg.text))
    # A bytes argument is a file name as the system gives it (os.fsencode's
    # inverse), a path object's the same: the library gets its very bytes.
    # A str goes as its text, as open() takes it, not as the str() a
    # subclass may give (an enumeration member's "Files.PLAN").
    args = tuple(str.__str__(v) if isinstance(v, str)
                 else _file_name(method.name, k, arg.name, v)
                 if isinstance(v, _FILE_NAMES) else v
                 for k, (arg, v) in enumerate(zip(method.args, args), 1))
    if self.strict:
        _strict_keyword(method, args)
    watched = [words for name, words in _FAILURE_BOXES if name == method.name]
    shown = self._shown(method.name) if self.strict and watched else None
    answer = self._invoke(slot, args)
    # Read before the boxes are asked for, while it is the call's own.
    reason = _refusal() if self.strict else None
    if self.strict and watched:
        for box in self._boxes_since(method.name, shown):
            if any(words in box for words in watched):
                raise FailureAnswer(method.name, answer, box, reason)
    # The library gives a reason with every answer that is no success (FND's
    # 0, GetInfo("HWSN")'s "0" without an instrument, a Select method that
    # showed nothing), and a few failure texts come without one.
    if self.strict and (reason is not None
                        or _methods.is_failure(method.name, answer, args)):
        raise FailureAnswer(method.name, answer, reason=reason)
    if method.name in _NO_ANSWER:
        return None
    if method.name in _INTEGER_ANSWERS:
        return int(answer)
    return answer


def _note_done(error, method_name, answer):
    """Marks an exception that came after the call had answered: its
    answer, and a note saying that what the call did stands."""
    try:
        error.answer = answer
        error.add_note('%s had answered %r before this came: what it did stands (a file it'
                       ' saved is saved whole)' % (method_name, answer))
    except Exception:
        pass


def _strict_keyword(method, args):
    """strict mode: ValueError for a keyword a method lets pass unchecked
    (Measure measures in the calibration's mode for any text)."""
    for name, keywords in _methods.UNCHECKED_KEYWORDS.get(method.name, ()):
        position = [a.name for a in method.args].index(name)
        value = args[position]
        if str.__str__(value).translate(_methods.ASCII_UPPER) not in keywords:
            raise ValueError("%s() argument %d (%s) is %s; strict mode takes %s (any case)"
                             % (method.name, position + 1, name, _short(repr(value)),
                                _methods.one_of(keywords)))


def _refusal():
    """Why the call that just returned answered a failure text ("Pnt = 0:
    ...", "Cannot read <file>: ..."), or None."""
    source = _ctypes.create_string_buffer(256)
    description = _ctypes.create_string_buffer(1024)
    if library.VeskControl2_LastError(source, 256, description, 1024) != 0:
        return None
    return description.value.decode(errors="replace") or None


def _method(slot, method):
    """A function with the method's own parameters (keywords accepted) and
    its docstring from the table."""
    names = [a.name for a in method.args]
    params = "".join(", " + n for n in names)
    code = "def %s(self%s):\n    return _call(self, %d, (%s))\n" % (
        method.name, params, slot, "".join(n + ", " for n in names))
    namespace = {"_call": _call}
    exec(code, namespace)
    f = namespace[method.name]
    f.__qualname__ = "VeskVNA_2." + method.name
    f.__module__ = __name__
    f.__doc__ = _methods.docstring(method)
    return f


class VeskVNA_2:
    """One automation object. Every object of a thread shares that thread's
    instrument link and calibration; use an object only on its own thread."""

    def __init__(self, strict=False):
        self.strict = strict
        # close() may come from any thread: the handle is taken under the
        # lock, so the object is released exactly once.
        self._lock = _threading.Lock()
        self._handle = None
        handle = library.VeskControl2_Create()
        if not handle:
            raise VeskControl2Error(_OUT_OF_MEMORY, "VeskControl2", "Out of memory")
        self._handle = handle
        if _threading.current_thread() is _threading.main_thread():
            # Signal handlers run on the main thread only: there the library
            # polls during long work so that they run (the thread's state
            # keeps it for every object).
            _check(library.VeskControl2_SetPollCallback(handle, _POLL, None), "VeskVNA_2")

    def close(self):
        """Releases the object (the thread's link stays open; CloseVNA closes
        it). Any thread may close it, once or more; calls after that raise
        InterfaceRefused, and so does a with block on it, as it enters."""
        with self._lock:
            handle, self._handle = self._handle, None
        if handle:
            library.VeskControl2_Destroy(handle)

    def __del__(self):
        try:
            if getattr(self, "_lock", None) is not None:
                self.close()
        except Exception:
            pass

    def _live(self, method_name):
        """The object's handle; InterfaceRefused once the object is closed."""
        handle = self._handle
        if not handle:
            _forget_last_error()
            raise InterfaceRefused(_BAD_ARGUMENT, "VeskControl2",
                                   "The object is closed (close() was called)", method_name)
        return handle

    def __enter__(self):
        # Refused here, not at the block's first call.
        if not self._handle:
            _forget_last_error()
            raise InterfaceRefused(_BAD_ARGUMENT, "VeskControl2",
                                   "%s is closed (close() was called); a with block needs an"
                                   " open object" % _short(repr(self)), "with")
        return self

    def __exit__(self, *exc):
        # The link is closed whatever happened in the block.
        try:
            self.CloseVNA()
        except VeskControl2Error:
            pass
        return False

    def _invoke(self, slot, args):
        method = METHODS[slot]
        converted = []
        for k, (arg, value) in enumerate(zip(method.args, args)):
            try:
                converted.append(_value(value))
            except OverflowError:
                # Named as the library names an argument it cannot convert.
                raise VeskControl2Error(_OVERFLOW, "VeskControl2",
                                        "%s = %s: beyond a 64-bit float (Overflow)"
                                        % (arg.name, _short(repr(value))), method.name,
                                        arg.name, k + 1, value) from None
            except ValueError as e:
                raise ValueError("%s() argument %d (%s): %s"
                                 % (method.name, k + 1, arg.name, e)) from None
        values = (_Value * max(len(args), 1))(*converted)
        size = 65536
        buffer = _ctypes.create_string_buffer(size)
        # Written by the library once the method has answered (see below).
        unanswered = _ctypes.c_size_t(-1).value
        length = _ctypes.c_size_t(unanswered)
        handle = self._live(method.name)
        call = _RunningCall(handle)
        status = None
        try:
            try:
                call.enter()
                status = library.VeskControl2_InvokeSlot(handle, slot, values, len(args), buffer,
                                                         size, _ctypes.byref(length))
            finally:
                try:
                    call.leave()
                finally:
                    call.leave()  # what a signal handler's exception cut short
            if call.failure is not None:
                # The callback's own exception, or a signal handler's, whatever
                # the call answered: the box was answered as Cancel, or the work
                # stopped, and the call ended (error 18).
                raise call.failure
            if status == _BUFFER_TOO_SMALL:
                buffer = _ctypes.create_string_buffer(length.value + 1)
                library.VeskControl2_LastResult(buffer, length.value + 1, None)
            elif status == _NO_UI:
                # A window method without a display: it answered at once as if
                # its window had been closed unused. That answer stands, unless
                # strict mode is to say that nothing was done.
                if self.strict:
                    error = _last_error(status, method.name)
                    error.answer = buffer.value.decode(errors="replace")
                    raise error
            elif status != 0:
                raise _last_error(status, method.name,
                                  [(a.name, v) for a, v in zip(method.args, args)])
            return buffer.value.decode(errors="replace")
        except BaseException as interrupt:
            # A signal handler's exception (Ctrl-C's KeyboardInterrupt) that
            # came once the library had answered, as the call returned (even
            # before status was stored): the call's work is done (a file
            # saved whole), and the exception says so rather than leave the
            # script to guess.
            if status is None and length.value != unanswered:
                status = library.VeskControl2_LastError(None, 0, None, 0)
            if status == 0 and call.failure is None:
                _note_done(interrupt, method.name, buffer.value.decode(errors="replace"))
            raise

    def _shown(self, method_name):
        """How many boxes this thread has shown since the last clear."""
        handle = self._live(method_name)
        return (library.VeskControl2_MessageCount(handle)
                + library.VeskControl2_MessagesDropped(handle))

    def _boxes_since(self, method_name, shown):
        """The texts of the boxes shown since _shown() answered shown (all
        those kept when the list was cleared meanwhile)."""
        boxes = [text for _caption, text in self.messages()]
        new = self._shown(method_name) - shown
        return boxes[len(boxes) - new:] if 0 <= new <= len(boxes) else boxes

    # ---- Callbacks and messages ------------------------------------------
    def set_message_callback(self, func):
        """func(text, caption, buttons, icon) answers a message box with a
        button number (0 OK, 1 Cancel, 2 Abort, 3 Retry, 4 Ignore, 5 Yes,
        6 No) or None for the default. A script switches its standards here
        when asked to connect one. An exception raised in func, or an answer
        that is neither, ends the call that showed the box (the box is
        answered as Cancel would be) and comes out of that call. A func that
        cannot be called raises TypeError here, and the callback before stays."""
        _callable(func, "set_message_callback", "func(text, caption, buttons, icon)")
        if func is None:
            cb = _ctypes.cast(None, _MessageCallback)
        else:
            @_callback
            def trampoline(_user, text, caption, buttons, icon, answer):
                try:
                    button = _button(func(text.decode(errors="replace"),
                                          caption.decode(errors="replace"), buttons, icon))
                except BaseException as e:
                    _fail_call(e)
                    return  # the answer stays "end the call"
                answer[0] = button
            cb = _MessageCallback(trampoline)
        handle = self._live("set_message_callback")
        _check(library.VeskControl2_SetMessageAnswerCallback(handle, cb, None),
               "set_message_callback")
        _this_thread.keep("message", cb)

    def set_input_callback(self, func):
        """func(prompt, title) answers an input box with a text, or None for
        Cancel. An exception raised in func, or an answer that is not a text,
        ends the call that showed the box (the box is cancelled) and comes
        out of that call. A func that cannot be called raises TypeError
        here, and the callback before stays."""
        _callable(func, "set_input_callback", "func(prompt, title)")
        if func is None:
            cb = _ctypes.cast(None, _InputCallback)
        else:
            @_callback
            def trampoline(_user, prompt, title, out, size, given):
                try:
                    answer = func(prompt.decode(errors="replace"), title.decode(errors="replace"))
                    if answer is not None and not isinstance(answer, str):
                        raise TypeError("the input callback answered %s; give a text or None"
                                        % _short(repr(answer)))
                    data = None if answer is None else answer.encode()[:size - 1] + b"\0"
                except BaseException as e:
                    _fail_call(e)
                    return  # the answer stays "end the call"
                if data is None:
                    given[0] = 0  # Cancel
                    return
                _ctypes.memmove(out, data, len(data))
                given[0] = 1
            cb = _InputCallback(trampoline)
        handle = self._live("set_input_callback")
        _check(library.VeskControl2_SetInputAnswerCallback(handle, cb, None),
               "set_input_callback")
        _this_thread.keep("input", cb)

    def messages(self):
        """Message boxes shown on this thread, oldest first, as (caption, text):
        the latest 10000 of them (messages_dropped() counts the others)."""
        handle = self._live("messages")
        count = library.VeskControl2_MessageCount(handle)
        if count < 0:
            raise _last_error(count, "messages")
        out = []
        buffer = _ctypes.create_string_buffer(4096)
        for k in range(count):
            status = library.VeskControl2_Message(handle, k, buffer, 4096)
            if status not in (0, _BUFFER_TOO_SMALL):  # a longer box is cut to fit
                raise _last_error(status, "messages")
            caption, _, text = buffer.value.decode(errors="replace").partition("|")
            out.append((caption, text))
        return out

    def messages_dropped(self):
        """How many boxes shown since the last clear_messages() are no longer
        kept (messages() keeps the latest 10000)."""
        dropped = library.VeskControl2_MessagesDropped(self._live("messages_dropped"))
        if dropped < 0:
            raise _last_error(dropped, "messages_dropped")
        return dropped

    def clear_messages(self):
        """Forgets the message boxes shown so far on this thread."""
        _check(library.VeskControl2_ClearMessages(self._live("clear_messages")),
               "clear_messages")

    def request_stop(self):
        """Ends the running call of this object's thread early (any thread may
        ask, a callback too): every loop of it ends, a box that repeats
        included, and the call raises VeskControl2Error 18."""
        _check(library.VeskControl2_RequestStop(self._live("request_stop")), "request_stop")

    # ---- Traces as numbers -------------------------------------------------
    def _trace(self, name, para, fmt, memory):
        _forget_last_error()
        texts = []
        for position, (argument, value) in enumerate((("para", para), ("fmt", fmt)), 1):
            if not isinstance(value, str):
                raise TypeError("%s() argument %d (%s) is %s; give a text: %s"
                                % (name, position, argument,
                                   "None" if value is None else type(value).__name__,
                                   _TRACE_ARGUMENTS[argument]))
            # A NUL, or a lone surrogate no byte stands for, is named as a
            # method names it.
            try:
                texts.append(_text(value))
            except ValueError as e:
                raise ValueError("%s() argument %d (%s): %s"
                                 % (name, position, argument, e)) from None
        if not _is_bool(memory):
            # "no" would read as True, as any non-empty text does.
            raise TypeError("%s() argument %d (memory) is %s; give True or False"
                            % (name, 3 if name == "trace" else 2, _short(repr(memory))))
        count = _ctypes.c_int(0)
        capacity = 10001
        x = (_ctypes.c_double * capacity)()
        y = (_ctypes.c_double * capacity)()
        y2 = (_ctypes.c_double * capacity)()
        status = library.VeskControl2_GetTrace(self._live(name), texts[0], texts[1],
                                               1 if memory else 0, x, y, y2, capacity,
                                               _ctypes.byref(count))
        if status != 0:
            # The library names the argument it refused; its format is fmt here.
            raise _last_error(status, name, [("para", para), ("format", "fmt", fmt)])
        # Numbers given with a reason (a memory trace before any SaveToMem)
        # raise in strict mode, as a method's answer does.
        reason = _refusal() if self.strict else None
        n = count.value
        return x[:n], y[:n], y2[:n], reason

    def trace(self, para, fmt="LOGMAG", memory=False):
        """(x, values) of a whole trace as numbers: numpy arrays when numpy
        is present, lists otherwise.

        para: "S11", "S21", "S12" or "S22", in any case.
        fmt: a format of GetData: @FORMATS@; or "COMPLEX", whose values
          here are the real parts (sparameter() gives the complex values).
          Smoothing (SetEnhance "SMOO") applies as it does to GetData, never
          to "TD".
        memory=True reads the memory trace that SaveToMem stored, as GetMem
          does: every format but "TD", x always in Hz. Before any SaveToMem
          the memory reads as zeros (-200 dB as "LOGMAG"), and strict mode
          raises FailureAnswer saying so (its answer the (x, values)).
        x is in Hz (s in CW mode, ns for "TD").

        Refused with VeskControl2Error:
          13 for a para or fmt it does not take ("RAWDATA" and "TD" with
             memory=True included), naming the argument;
          5 for "TD" to be computed on a plan of other than 1024 points.
        "GD" and "TD" are computed when their trace has changed (FND,
          Measure, a calibration loaded, SetSysZo, memory maths, the
          time-domain settings; SaveToMem for a memory trace's "GD"); until
          then the last result stands, 0 before any. On a plan without a
          frequency step (as before FND, and in CW mode) "GD" reads 0 at
          every point.
        A para or fmt that is not a text, or a memory that is not True or
        False, raises TypeError; a text holding a NUL or a lone surrogate
        raises ValueError naming it."""
        x, y, _, reason = self._trace("trace", para, fmt, memory)
        try:
            import numpy
            answer = numpy.array(x), numpy.array(y)
        except ImportError:
            answer = list(x), list(y)
        if reason is not None:
            raise FailureAnswer("trace", answer, reason=reason)
        return answer

    trace.__doc__ = _methods.with_formats(trace.__doc__, lambda f: f.trace_help)

    def sparameter(self, para, memory=False):
        """(frequencies in Hz, complex values) of an S-parameter; memory as
        for trace()."""
        x, re, im, reason = self._trace("sparameter", para, "COMPLEX", memory)
        values = [complex(a, b) for a, b in zip(re, im)]
        try:
            import numpy
            answer = numpy.array(x), numpy.array(values)
        except ImportError:
            answer = list(x), values
        if reason is not None:
            raise FailureAnswer("sparameter", answer, reason=reason)
        return answer


_TRACE_ARGUMENTS = {"para": '"S11", "S21", "S12" or "S22"',
                    "fmt": 'a format of GetData ("LOGMAG", "PHASE", "GD", "TD" ...)'}


for _slot, _m in enumerate(METHODS):
    setattr(VeskVNA_2, _m.name, _method(_slot, _m))
del _slot, _m
