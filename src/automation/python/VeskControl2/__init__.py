"""VeskControl2: drive the VeskVNA analyser from Python.

    import VeskControl2
    with VeskControl2.VeskVNA_2(strict=True) as vna:
        vna.FND()
        vna.SetFreqPlan(1000, 1, 101, 0, 1000)
        ...

The methods keep the automation class's names and arguments and answer its
texts (FND and FNDSN the serial number). A failed call raises
VeskControl2Error with the run-time error's number and description; with
strict=True failure answers ("Error...", "No Response...", "No cal", ...)
raise FailureAnswer as well. Only the standard library is needed; trace
helpers give numpy arrays when numpy is installed.

The library libVeskControl2.so is looked for beside this package (or in the
lib folder of the install prefix it was installed under), then in the file
named by the environment variable VESKCONTROL2_LIBRARY, then on the system's
library path.
"""

import ctypes
import ctypes.util
import os

__all__ = ["VeskVNA_2", "VeskControl2Error", "InterfaceRefused", "FailureAnswer", "library"]

_LIBRARY_NAME = "libVeskControl2.so"

# Kinds of argument values of the C interface.
_EMPTY, _BOOL, _INT, _DOUBLE, _TEXT = 0, 1, 2, 3, 4
_BUFFER_TOO_SMALL = -6
_NO_UI = -5

# Answers that report a failure; strict mode raises on them.
_FAILURE_PREFIXES = ("Error", "No Response", "No cal", "No valid cal", "No Calibration",
                     "No calibration", "Invalid", "No Memory", "No sweep set", "Close Failed",
                     "Tests not performed")


class VeskControl2Error(Exception):
    """A failed call: number is the run-time error number (13 "Type mismatch",
    6 "Overflow", 18 "User interrupt occurred", ...)."""

    def __init__(self, number, source, description):
        super().__init__("%d: %s" % (number, description))
        self.number = number
        self.source = source
        self.description = description


class InterfaceRefused(VeskControl2Error):
    """The library did not run the call: unknown method, wrong argument
    count, wrong thread, a call still running, buffer too small (number < 0)."""


class FailureAnswer(VeskControl2Error):
    """strict mode: the method answered a failure text (in description)."""

    def __init__(self, method, answer):
        super().__init__(0, method, answer)
        self.answer = answer


class _Value(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int), ("i", ctypes.c_int64), ("d", ctypes.c_double),
                ("text", ctypes.c_char_p)]


_MessageCallback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p,
                                    ctypes.c_char_p, ctypes.c_int, ctypes.c_int)
_InputCallback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p,
                                  ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t)


def _candidates():
    here = os.path.dirname(os.path.abspath(__file__))
    yield os.path.join(here, _LIBRARY_NAME)
    # cmake --install: the package in <prefix>/lib/python3/dist-packages,
    # the library in <prefix>/lib.
    yield os.path.normpath(os.path.join(here, "..", "..", "..", _LIBRARY_NAME))
    env = os.environ.get("VESKCONTROL2_LIBRARY")
    if env:
        yield env
    found = ctypes.util.find_library("VeskControl2")
    if found:
        yield found
    yield _LIBRARY_NAME


def _load():
    errors = []
    for path in _candidates():
        if os.path.sep in path and not os.path.exists(path):
            continue
        try:
            return ctypes.CDLL(path)
        except OSError as e:
            errors.append("%s: %s" % (path, e))
    raise OSError("libVeskControl2.so not found (" + "; ".join(errors) + ")")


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


library = _declare(_load())

_METHODS = [(library.VeskControl2_MethodName(k).decode(), library.VeskControl2_MethodArgCount(k))
            for k in range(41)]
_INTEGER_ANSWERS = {"FND", "FNDSN"}
_NO_ANSWER = {"SelectSigGen", "SelectP1dB", "SelectAMPM", "SelectSaveMeas"}


def _value(arg):
    v = _Value()
    if arg is None:
        v.kind = _EMPTY
    elif isinstance(arg, bool):
        v.kind, v.i = _BOOL, int(arg)
    elif isinstance(arg, int):
        v.kind, v.i = _INT, arg
    elif isinstance(arg, float):
        v.kind, v.d = _DOUBLE, arg
    else:
        v.kind, v.text = _TEXT, str(arg).encode()
    return v


def _last_error(status):
    source = ctypes.create_string_buffer(256)
    description = ctypes.create_string_buffer(1024)
    library.VeskControl2_LastError(source, 256, description, 1024)
    cls = InterfaceRefused if status < 0 else VeskControl2Error
    return cls(status, source.value.decode(errors="replace"),
               description.value.decode(errors="replace"))


def _method(slot, name, argc):
    def call(self, *args):
        if len(args) != argc:
            raise TypeError("%s takes %d arguments (%d given)" % (name, argc, len(args)))
        answer = self._invoke(slot, args)
        if name in _NO_ANSWER:
            return None
        if name in _INTEGER_ANSWERS:
            return int(answer)
        if self.strict and answer.startswith(_FAILURE_PREFIXES):
            raise FailureAnswer(name, answer)
        return answer
    call.__name__ = name
    call.__doc__ = "The automation method %s (%d arguments)." % (name, argc)
    return call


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
            self._invoke(3, ())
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
            raise _last_error(status)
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
            raise _last_error(status)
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


for _slot, (_name, _argc) in enumerate(_METHODS):
    setattr(VeskVNA_2, _name, _method(_slot, _name, _argc))
del _slot, _name, _argc
