"""Writes what the build makes from the methods' table (METHODS in
VeskControl2/_methods.py), so that no list of the methods is kept by hand:

    python3 write_from_table.py PACKAGE header SOURCE_HEADER TARGET_HEADER
        the C header VeskControl2.h as it is installed: the header's source
        with its marker comment replaced by the method list;
    python3 write_from_table.py PACKAGE rows TARGET
        the library's rows of the late binding (kMethods in VeskVNA_2.cpp):
        each method's name and its arguments' names, in slot order, each
        under a #line that puts it at its row of _methods.py, so that the
        compiler names that row where a row is wrong (a member the library
        lacks, another count of arguments).

PACKAGE is the folder VeskControl2 as the build writes it, with the
_trace_formats.py that the methods' help reads.

A target is left untouched when it already reads so (nothing that uses it
is rebuilt), and is replaced whole, never left half written.
"""

import ast
import os
import sys

_methods = None  # the package's _methods.py, imported standalone: no library is loaded

# The comment of the source header that stands for the method list.
MARKER = "/* @METHODS@"


def header_text(source):
    with open(source) as f:
        lines = f.read().split("\n")
    start = [k for k, line in enumerate(lines) if line.startswith(MARKER)]
    if len(start) != 1:
        raise SystemExit("%s: %d lines start with %r, not one" % (source, len(start), MARKER))
    end = next((k for k in range(start[0], len(lines)) if lines[k].endswith("*/")), None)
    if end is None:
        raise SystemExit("%s: the comment %r does not end" % (source, MARKER))
    lines[start[0]:end + 1] = [_methods.header_comment()]
    return "\n".join(lines)


def row_lines(path):
    """The line of each method's row in the table's source, by name: where
    its Method("<name>", ...) starts."""
    with open(path) as f:
        tree = ast.parse(f.read(), path)
    lines = {}
    for node in ast.walk(tree):
        if (isinstance(node, ast.Call) and isinstance(node.func, ast.Name)
                and node.func.id == "Method" and node.args
                and isinstance(node.args[0], ast.Constant) and isinstance(node.args[0].value, str)):
            lines.setdefault(node.args[0].value, node.lineno)
    return lines


def table_source():
    """The _methods.py a diagnostic names: the source tree's, beside this
    writer, where that is at hand, else the one imported."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "VeskControl2",
                          "_methods.py")
    return source if os.path.isfile(source) else os.path.abspath(_methods.__file__)


def c_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def rows_text(target):
    source = table_source()
    lines = row_lines(source)
    out = ["// Written by the build from src/automation/python/VeskControl2/_methods.py",
           "// (METHODS): VESK_METHOD(member, \"its arguments' names\") by slot, each at",
           "// its row there for the compiler's messages."]
    for m in _methods.METHODS:
        names = [m.name] + [a.name for a in m.args]
        # Names are identifiers: the member's, and words of a C string.
        bad = [n for n in names if not n.isidentifier() or not n.isascii()]
        if bad:
            raise SystemExit("%s: %r is no name a C++ row can hold" % (m.name, bad[0]))
        if m.name in lines:
            out.append("#line %d %s" % (lines[m.name], c_string(source)))
        else:
            # A row made otherwise than by a Method(...) of its own: the
            # messages name this file.
            out.append("#line %d %s" % (len(out) + 2, c_string(os.path.abspath(target))))
        out.append('VESK_METHOD(%s, "%s")' % (m.name, " ".join(a.name for a in m.args)))
    return "\n".join(out) + "\n"


def write(target, text):
    try:
        with open(target) as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    with open(target + ".new", "w") as f:
        f.write(text)
    os.replace(target + ".new", target)


if __name__ == "__main__":
    args = sys.argv[2:]
    if len(sys.argv) > 2:
        sys.path.insert(0, os.path.abspath(sys.argv[1]))
        import _methods  # noqa: E402
    if len(args) == 3 and args[0] == "header":
        write(args[2], header_text(args[1]))
    elif len(args) == 2 and args[0] == "rows":
        write(args[1], rows_text(args[1]))
    else:
        raise SystemExit("usage: write_from_table.py PACKAGE header SOURCE_HEADER TARGET_HEADER\n"
                         "       write_from_table.py PACKAGE rows TARGET")
