"""The exceptions a call raises, and how their texts are cut short."""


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
