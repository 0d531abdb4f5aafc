"""Finding and loading libVeskControl2.so, declaring its functions, and
checking that it carries the methods of this package's table."""

import ctypes as _ctypes
import os as _os
import sys as _sys

from ._errors import _short
from ._methods import METHODS
from ._values import _Value, _text


_LIBRARY_NAME = "libVeskControl2.so"
_LIBRARY_VARIABLE = "VESKCONTROL2_LIBRARY"

# Statuses of the C interface's calls the package looks at.
_BUFFER_TOO_SMALL = -6
_NO_UI = -5
_BAD_ARGUMENT = -7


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
        lib.VeskControl2Sim_Connect = _connector(hook, lib.VeskControl2_InterfaceVersion)
    return lib


_SIM_DESCRIPTIONS = ('"load", "short", "open", "resistor:<ohm>" (port 1; nothing on port 2),'
                     ' two of them joined by "," (port 1 first: "load,short"), "thru",'
                     ' "line:<ps>", "line:<ps>:<ohm>", "line:<ps>:<ohm>:<dB>",'
                     ' "stepped-line", "attenuator:<dB>", "mismatched-pad", "bandpass",'
                     ' "lowpass", "series-r:<ohm>", "shunt-r:<ohm>", "series-l:<nH>",'
                     ' "shunt-l:<nH>", "series-c:<pF>", "shunt-c:<pF>", "amplifier",'
                     ' "open-ports"')


def _connector(hook, forget_last_error):
    """The test library's hook as the guide shows it: called with a str (sent
    as UTF-8) or bytes, and an unknown description is an error rather than a
    silent 0. The text is converted here, not by ctypes: an exception raised
    while ctypes converts an argument (a watchdog alarm's, from a signal
    handler) would come out as ctypes.ArgumentError instead of itself. As a
    method's call does, it starts by clearing the library's last error, so
    no reason of the call before outlives it (forget_last_error, any entry
    point but LastResult and LastError)."""

    def VeskControl2Sim_Connect(what):
        forget_last_error()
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
