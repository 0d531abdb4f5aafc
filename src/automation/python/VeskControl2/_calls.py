"""A method's call: its arguments checked, the library's errors read, and
strict mode's failure answers."""

import ctypes as _ctypes

from . import _methods
from ._errors import FailureAnswer, InterfaceRefused, VeskControl2Error, _short
from ._library import library
from ._methods import METHODS
from ._values import _FILE_NAMES, _file_name, _refused_as


_INTEGER_ANSWERS = {"FND", "FNDSN"}
_NO_ANSWER = {"SelectSigGen", "SelectP1dB", "SelectAMPM", "SelectSaveMeas"}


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


def _read_last_error():
    """(status, source, description) of VeskControl2_LastError, each text
    whole however long: a buffer it fills to the last byte is read again
    twice as large (reading changes nothing, so each read is the same)."""
    sizes = [256, 1024]
    while True:
        source = _ctypes.create_string_buffer(sizes[0])
        description = _ctypes.create_string_buffer(sizes[1])
        status = library.VeskControl2_LastError(source, sizes[0], description, sizes[1])
        filled = [len(source.value) >= sizes[0] - 1, len(description.value) >= sizes[1] - 1]
        if not any(filled):
            return (status, source.value.decode(errors="replace"),
                    description.value.decode(errors="replace"))
        sizes = [size * 2 if full else size for size, full in zip(sizes, filled)]


def _last_error(status, method_name, arguments=()):
    """The library's error of the call that just returned; arguments, the
    call's (name, value) pairs, give the one its description names."""
    _, source, text = _read_last_error()
    cls = InterfaceRefused if status < 0 else VeskControl2Error
    position, name, value = _named(text, arguments) or (None, None, None)
    return cls(status, source, text, method_name, name, position, value)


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


# Boxes after which a method's "OK" is no success: (method, words of the box).
_FAILURE_BOXES = (("SetFreqPlan", "outside existing calibration span"),)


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
    ...", "Cannot read <file>: ..."), whole, or None."""
    status, _, description = _read_last_error()
    if status != 0:
        return None
    return description or None
