"""VeskControl2: drive the VeskVNA analyser from Python.

    import VeskControl2
    with VeskControl2.VeskVNA_2(strict=True) as vna:
        vna.FND()
        vna.SetFreqPlan(Fstart=1000, Fstep=1, i=101, P=0, b=1000)
        ...

The 41 methods keep the automation class's names and arguments and answer
its texts (FND and FNDSN the serial number as an int). help() on a method
gives its arguments with their units: frequencies in MHz (answers give Hz),
IF bandwidth in Hz, levels in dBm, reference planes in metres, time-domain
times in ns. A failed call raises VeskControl2Error naming the method and,
for a conversion error, the argument; with strict=True failure answers
("Error...", "No Response...", "No cal", ...) raise FailureAnswer as well.
Only the standard library is needed; trace helpers give numpy arrays when
numpy is installed.

The library libVeskControl2.so is the file named by the environment variable
VESKCONTROL2_LIBRARY when that is set (and only that file); otherwise the
first found of: beside this package, the lib folder of the prefix the
package was installed in, the system's library search path.
library_path names the file loaded.
"""

import ctypes
import os
import re
import sys

from . import _methods
from ._methods import METHODS

__all__ = ["VeskVNA_2", "VeskControl2Error", "InterfaceRefused", "FailureAnswer", "library",
           "library_path", "__version__"]

# The project's version; the library of the same build carries it too.
__version__ = "0.1"

_LIBRARY_NAME = "libVeskControl2.so"
_LIBRARY_VARIABLE = "VESKCONTROL2_LIBRARY"

# Kinds of argument values of the C interface.
# (0, the empty value, is the C callers' only: Python callers cannot pass None.)
_BOOL, _INT, _DOUBLE, _TEXT = 1, 2, 3, 4
_BUFFER_TOO_SMALL = -6
_NO_UI = -5

# Run-time errors of a conversion: the argument that caused them is looked for.
_TYPE_MISMATCH, _OVERFLOW = 13, 6

# Answers that report a failure; strict mode raises on them.
_FAILURE_PREFIXES = ("Error", "No Response", "No cal", "No valid cal", "No Calibration",
                     "No calibration", "Invalid", "No Memory", "No sweep set", "Close Failed",
                     "Tests not performed")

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
    count, wrong thread, a call still running, buffer too small (number < 0)."""


class FailureAnswer(VeskControl2Error):
    """strict mode: the method answered a failure text. method is the method,
    answer the whole answer, message a short one (the answer cut to a sensible
    length, as str() shows it). number is None: the call itself succeeded."""

    def __init__(self, method, answer):
        self.answer = answer
        self.message = "%s answered %s" % (method, _short(repr(answer)))
        if len(answer) > _SHORT_ANSWER:
            self.message += " (%d characters)" % len(answer)
        Exception.__init__(self, self.message)
        self.number = None
        self.source = method
        self.description = self.message
        self.method = method
        self.argument = self.position = None


def _short(text):
    return text if len(text) <= _SHORT_ANSWER else text[:_SHORT_ANSWER - 3] + "..."


class _Value(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int), ("i", ctypes.c_int64), ("d", ctypes.c_double),
                ("text", ctypes.c_char_p)]


_MessageCallback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p,
                                    ctypes.c_char_p, ctypes.c_int, ctypes.c_int)
_InputCallback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p,
                                  ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t)


def _places():
    """(place, file) pairs in the order they are tried."""
    chosen = os.environ.get(_LIBRARY_VARIABLE)
    if chosen:
        # An explicit choice is the only one: a fallback would load another
        # build without a word.
        return [(_LIBRARY_VARIABLE, chosen)]
    here = os.path.dirname(os.path.abspath(__file__))
    places = [("beside the package", os.path.join(here, _LIBRARY_NAME))]
    try:
        # Written by cmake --install: the install prefix's library folder,
        # relative to the installed package.
        from ._installed import LIBRARY_DIR
        prefix_lib = os.path.join(here, LIBRARY_DIR)
    except ImportError:
        # pip or a plain copy: the interpreter's prefix (a venv's, say).
        prefix_lib = os.path.join(sys.prefix, "lib")
    places.append(("the install prefix", os.path.normpath(os.path.join(prefix_lib,
                                                                       _LIBRARY_NAME))))
    # The dynamic linker's own search: LD_LIBRARY_PATH, its cache, /usr/lib ...
    places.append(("the system's library path", _LIBRARY_NAME))
    return places


def _load():
    tried = []
    for place, path in _places():
        if os.path.sep in path and not os.path.exists(path):
            tried.append("%s: %s (no such file)" % (place, path))
            continue
        try:
            return ctypes.CDLL(path), path
        except OSError as e:
            tried.append("%s: %s (%s)" % (place, path, e))
    raise OSError("libVeskControl2.so could not be loaded; tried " + "; ".join(tried))


class _DlInfo(ctypes.Structure):
    _fields_ = [("fname", ctypes.c_char_p), ("fbase", ctypes.c_void_p),
                ("sname", ctypes.c_char_p), ("saddr", ctypes.c_void_p)]


def _file_of(lib, opened_as):
    """The file the dynamic linker loaded for lib (a name found on the
    system's path becomes the file's path)."""
    try:
        dladdr = ctypes.CDLL(None).dladdr
        dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
        info = _DlInfo()
        if dladdr(ctypes.cast(lib.VeskControl2_Create, ctypes.c_void_p), ctypes.byref(info)) \
                and info.fname:
            return os.path.abspath(os.fsdecode(info.fname))
    except (AttributeError, OSError):
        pass
    return opened_as


def _declare(lib):
    c = ctypes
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
    lib.VeskControl2_SetMessageCallback.argtypes = [c.c_void_p, _MessageCallback, c.c_void_p]
    lib.VeskControl2_SetInputCallback.argtypes = [c.c_void_p, _InputCallback, c.c_void_p]
    lib.VeskControl2_MessageCount.argtypes = [c.c_void_p]
    lib.VeskControl2_Message.argtypes = [c.c_void_p, c.c_int, c.c_char_p, c.c_size_t]
    lib.VeskControl2_ClearMessages.argtypes = [c.c_void_p]
    lib.VeskControl2_RequestStop.argtypes = [c.c_void_p]
    return lib


_loaded, _opened_as = _load()
library = _declare(_loaded)
library_path = _file_of(library, _opened_as)
del _loaded, _opened_as

_library_methods = [(library.VeskControl2_MethodName(k), library.VeskControl2_MethodArgCount(k))
                    for k in range(len(METHODS))]
if _library_methods != [(m.name.encode(), len(m.args)) for m in METHODS]:
    raise OSError("%s does not carry the 41 methods this package knows" % library_path)
del _library_methods

_INTEGER_ANSWERS = {"FND", "FNDSN"}
_NO_ANSWER = {"SelectSigGen", "SelectP1dB", "SelectAMPM", "SelectSaveMeas"}

def _value(arg):
    v = _Value()
    if isinstance(arg, bool):
        v.kind, v.i = _BOOL, int(arg)
    elif isinstance(arg, int):
        v.kind, v.i = _INT, arg
    elif isinstance(arg, float):
        v.kind, v.d = _DOUBLE, arg
    else:
        v.kind, v.text = _TEXT, str(arg).encode()
    return v


# A text the library reads as a number: one decimal number, blanks around it.
_NUMBER_TEXT = re.compile(r"[ \t]*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?[ \t]*\Z")


def _as_number(value):
    """The number the library reads from value, or None when it reads none."""
    if isinstance(value, (bool, int, float)):
        return float(value)
    text = str(value)
    return float(text) if _NUMBER_TEXT.match(text) else None


def _cannot_convert(kind, value, number):
    """Whether the library's conversion of an argument of this kind fails
    with this run-time error number."""
    if kind == _methods.BOOL and str(value).strip(" \t").upper() in ("TRUE", "FALSE"):
        return False
    if kind in (_methods.NUMBER, _methods.INT16, _methods.BOOL, _methods.VALUE):
        x = _as_number(value)
        if x is None:
            return number == _TYPE_MISMATCH
        if number == _OVERFLOW:
            # 16-bit arguments; the others overflow where a method takes a
            # 32-bit integer or float of them.
            limit = 32767.5 if kind == _methods.INT16 else 2147483647.5
            return abs(x) >= limit
    return False


def _culprit(method, args, number):
    """(position from 1, name, value) of the argument a conversion error came
    from, or None. Arguments whose use depends on another one (a keyword's
    value) are named only when no plainly numeric one fails."""
    if number not in (_TYPE_MISMATCH, _OVERFLOW):
        return None
    found = [(k + 1, a, v) for k, (a, v) in enumerate(zip(method.args, args))
             if _cannot_convert(a.kind, v, number)]
    found.sort(key=lambda c: c[1].kind == _methods.VALUE)
    if not found:
        return None
    position, arg, value = found[0]
    return position, arg.name, value


def _last_error(status, method_name, culprit=None):
    source = ctypes.create_string_buffer(256)
    description = ctypes.create_string_buffer(1024)
    library.VeskControl2_LastError(source, 256, description, 1024)
    cls = InterfaceRefused if status < 0 else VeskControl2Error
    position, name, value = culprit or (None, None, None)
    return cls(status, source.value.decode(errors="replace"),
               description.value.decode(errors="replace"), method_name, name, position, value)


def _call(self, slot, args):
    method = METHODS[slot]
    for k, (arg, value) in enumerate(zip(method.args, args)):
        if value is None:
            raise TypeError("%s() argument %d (%s) is None; give a %s: %s"
                            % (method.name, k + 1, arg.name, _methods.KIND_WORDS[arg.kind],
                               arg.text))
    answer = self._invoke(slot, args)
    if method.name in _NO_ANSWER:
        return None
    if method.name in _INTEGER_ANSWERS:
        return int(answer)
    if self.strict and answer.startswith(_FAILURE_PREFIXES):
        raise FailureAnswer(method.name, answer)
    return answer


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
        self._handle = library.VeskControl2_Create()
        if not self._handle:
            raise VeskControl2Error(7, "VeskControl2", "Out of memory")
        self._callbacks = []

    def close(self):
        """Releases the object (the thread's link stays open; CloseVNA closes it)."""
        if self._handle:
            library.VeskControl2_Destroy(self._handle)
            self._handle = None

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        # The link is closed whatever happened in the block.
        try:
            self.CloseVNA()
        except VeskControl2Error:
            pass
        return False

    def _invoke(self, slot, args):
        values = (_Value * max(len(args), 1))(*[_value(a) for a in args])
        size = 65536
        buffer = ctypes.create_string_buffer(size)
        length = ctypes.c_size_t(0)
        status = library.VeskControl2_InvokeSlot(self._handle, slot, values, len(args), buffer,
                                                 size, ctypes.byref(length))
        if status == _BUFFER_TOO_SMALL:
            buffer = ctypes.create_string_buffer(length.value + 1)
            library.VeskControl2_LastResult(buffer, length.value + 1, None)
        elif status == _NO_UI:
            # A window method without a display: it answered at once as if
            # its window had been closed unused; the answer stands.
            pass
        elif status != 0:
            method = METHODS[slot]
            raise _last_error(status, method.name, _culprit(method, args, status))
        return buffer.value.decode(errors="replace")

    # ---- Callbacks and messages ------------------------------------------
    def set_message_callback(self, func):
        """func(text, caption, buttons, icon) answers a message box with a
        button number (0 OK, 1 Cancel, ..., 5 Yes, 6 No) or None for the
        default. A script switches its standards here when asked to
        connect one."""
        if func is None:
            cb = ctypes.cast(None, _MessageCallback)
        else:
            def trampoline(_user, text, caption, buttons, icon):
                try:
                    answer = func(text.decode(errors="replace"), caption.decode(errors="replace"),
                                  buttons, icon)
                except Exception:
                    return -1
                return -1 if answer is None else int(answer)
            cb = _MessageCallback(trampoline)
        self._callbacks.append(cb)
        library.VeskControl2_SetMessageCallback(self._handle, cb, None)

    def set_input_callback(self, func):
        """func(prompt, title) answers an input box with a text, or None for Cancel."""
        if func is None:
            cb = ctypes.cast(None, _InputCallback)
        else:
            def trampoline(_user, prompt, title, out, size):
                try:
                    answer = func(prompt.decode(errors="replace"), title.decode(errors="replace"))
                except Exception:
                    return 0
                if answer is None:
                    return 0
                data = str(answer).encode()[:size - 1] + b"\0"
                ctypes.memmove(out, data, len(data))
                return 1
            cb = _InputCallback(trampoline)
        self._callbacks.append(cb)
        library.VeskControl2_SetInputCallback(self._handle, cb, None)

    def messages(self):
        """Message boxes shown on this thread, oldest first, as (caption, text)."""
        out = []
        for k in range(library.VeskControl2_MessageCount(self._handle)):
            buffer = ctypes.create_string_buffer(4096)
            library.VeskControl2_Message(self._handle, k, buffer, 4096)
            caption, _, text = buffer.value.decode(errors="replace").partition("|")
            out.append((caption, text))
        return out

    def clear_messages(self):
        library.VeskControl2_ClearMessages(self._handle)

    def request_stop(self):
        """Ends the running call of this object's thread early (any thread may
        ask): it raises VeskControl2Error 18."""
        library.VeskControl2_RequestStop(self._handle)

    # ---- Traces as numbers -------------------------------------------------
    def _trace(self, para, fmt, memory):
        count = ctypes.c_int(0)
        capacity = 10001
        x = (ctypes.c_double * capacity)()
        y = (ctypes.c_double * capacity)()
        y2 = (ctypes.c_double * capacity)()
        status = library.VeskControl2_GetTrace(self._handle, para.encode(), fmt.encode(),
                                               1 if memory else 0, x, y, y2, capacity,
                                               ctypes.byref(count))
        if status != 0:
            raise _last_error(status, "trace")
        n = count.value
        return x[:n], y[:n], y2[:n]

    def trace(self, para, fmt="LOGMAG", memory=False):
        """(x, values) of a trace: x in Hz (s in CW mode, ns for "TD"), the
        values in the format of GetData. numpy arrays when numpy is present."""
        x, y, _ = self._trace(para, fmt, memory)
        try:
            import numpy
            return numpy.array(x), numpy.array(y)
        except ImportError:
            return list(x), list(y)

    def sparameter(self, para, memory=False):
        """(frequencies in Hz, complex values) of an S-parameter."""
        x, re, im = self._trace(para, "COMPLEX", memory)
        values = [complex(a, b) for a, b in zip(re, im)]
        try:
            import numpy
            return numpy.array(x), numpy.array(values)
        except ImportError:
            return list(x), values


for _slot, _m in enumerate(METHODS):
    setattr(VeskVNA_2, _m.name, _method(_slot, _m))
del _slot, _m
