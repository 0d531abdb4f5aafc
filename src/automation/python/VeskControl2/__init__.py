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

# The package's modules, each one concern: _errors (the exceptions), _values
# (arguments as the C interface takes them), _library (loading the library),
# _calls (a method's call, the library's errors, strict mode), _callbacks
# (callbacks, threads and signals). Their names stay reachable here too, as
# VeskControl2._refusal() and the like.
from ._errors import (FailureAnswer, InterfaceRefused, VeskControl2Error, _OUT_OF_MEMORY,
                      _OVERFLOW, _SHORT_ANSWER, _short)
from ._values import (_BOOL, _DOUBLE, _FILE, _FILE_NAMES, _INT, _INT64, _NUMBER, _TAKES, _TEXT,
                      _TRUTH, _Value, _decimal_float, _decimal_type, _file_name, _is_bool,
                      _is_number, _refused_as, _text, _value)
from ._library import (_BAD_ARGUMENT, _BUFFER_TOO_SMALL, _FUNCTIONS, _LIBRARY_NAME,
                       _LIBRARY_VARIABLE, _NO_UI, _SIM_DESCRIPTIONS, _DlInfo, _InputCallback,
                       _MessageCallback, _PollCallback, _connector, _declare, _file_of, _load,
                       _places, library, library_path)
from ._calls import (_FAILURE_BOXES, _INTEGER_ANSWERS, _NO_ANSWER, _call, _check,
                     _forget_last_error, _last_error, _named, _note_done, _read_last_error,
                     _refusal, _strict_keyword)
# (_hook_before is _callbacks' own: it changes while calls run.)
from ._callbacks import (_BUTTONS, _CALLBACK_MARK, _POLL, _RunningCall, _ThisThread, _button,
                         _callable, _callback, _fail_call, _from_callback, _hook_calls,
                         _hook_enter, _hook_leave, _hook_lock, _poll, _this_thread, _unraisable)

__all__ = ["VeskVNA_2", "VeskControl2Error", "InterfaceRefused", "FailureAnswer", "library",
           "library_path", "METHODS", "__version__"]

# The project's version; the library of the same build carries it too.
__version__ = "0.1"

# The exceptions are the package's own, named so in tracebacks and help().
for _error in (VeskControl2Error, InterfaceRefused, FailureAnswer):
    _error.__module__ = __name__
del _error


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

    def last_reason(self):
        """Why the last call on this thread answered as it did, or None when
        it left no reason: "Pnt = 0: ..." for a refused argument, "nothing
        measured since the plan was set: ..." for values that are no
        measurement, and the like (what strict mode raises FailureAnswer
        with). Read it before the next call: every call starts with none."""
        return _refusal()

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
          Smoothing (SetEnhance "SMOO") applies as it does to GetData, to
          every format but "COMPLEX" and "TD".
        memory=True reads the memory trace that SaveToMem stored, as GetMem
          does: every format but "TD", x always in Hz. Before SaveToMem
          stored para's (another parameter's store leaves it empty)
          the memory reads as zeros (-200 dB as "LOGMAG"), and strict mode
          raises FailureAnswer saying so (its answer the (x, values)).
        x is in Hz (s on a CW plan of SetCWmode, ns for "TD"; a swept plan
          set in CW mode reads Hz).

        Refused with VeskControl2Error:
          13 for a para or fmt it does not take ("RAWDATA" and "TD" with
             memory=True included), naming the argument;
          5 for "TD" to be computed on a plan of other than 1024 points.
        "GD" and "TD" are computed when their trace has changed (FND,
          Measure, a calibration loaded, SetSysZo, memory maths, the
          time-domain settings; SaveToMem for a memory trace's "GD"); until
          then the last result stands, 0 before any. On a plan without a
          frequency step (as before FND, and on a CW plan) "GD" reads 0 at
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
        for trace(). The values are the corrected ones as measured, never
        smoothed (SetEnhance "SMOO" smooths GetData, FndPt, TestLimits and
        trace() in every format but "COMPLEX" and "TD"): smooth them in the
        script where wanted. On a CW plan of SetCWmode x is in seconds."""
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
