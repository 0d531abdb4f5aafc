"""Arguments as the C interface takes them: which values each kind of
argument takes, and their conversion to the library's values and texts."""

import ctypes as _ctypes
import math as _math
import numbers as _numbers
import operator as _operator
import os as _os
import sys as _sys

from . import _methods
from ._errors import _short


# Kinds of argument values of the C interface.
# (0, the empty value, is the C callers' only: Python callers cannot pass None.)
_BOOL, _INT, _DOUBLE, _TEXT = 1, 2, 3, 4
_INT64 = 2 ** 63


class _Value(_ctypes.Structure):
    _fields_ = [("kind", _ctypes.c_int), ("i", _ctypes.c_int64), ("d", _ctypes.c_double),
                ("text", _ctypes.c_char_p)]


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
