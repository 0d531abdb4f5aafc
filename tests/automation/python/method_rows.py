"""The tests' lists that hold a row for each method of the package's table
(METHODS, _methods.py): where a list and the table part, the failure names
each method, the list and what its row says."""

from VeskControl2 import _methods


def rows_mismatch(listed, place, row=None, left_out=()):
    """A line for each method of the table that `listed` (the names of a
    list's rows) has no row for, naming the method, the list (`place`: its
    name and file) and what to add (`row`; None where a method without a row
    is served otherwise), and one for each name of a row, or of `left_out`
    (the methods the list leaves out on purpose), that the table lacks; ""
    where they agree."""
    table = [m.name for m in _methods.METHODS]
    lines = ["the method %s has no row in %s: add %s" % (name, place, row)
             for name in table
             if row is not None and name not in listed and name not in left_out]
    lines += ["%s has a row for %s, which the method table (METHODS, _methods.py) lacks"
              % (place, name) for name in sorted(set(listed) | set(left_out))
              if name not in table]
    return "\n".join(lines)
