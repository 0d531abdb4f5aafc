"""The package as a Python user meets it: which library it loads, the
methods' signatures and help, errors that name method and argument, strict
failures, None refused, and the package as cmake --install and pip put it
in place."""

import ctypes
import difflib
import inspect
import os
import re
import shutil
import subprocess
import sys
import threading
import unittest

import VeskControl2
# The methods' parameters as the automation interface names them, by slot,
# written by the build from the library's table.
from library_parameters import (DEFAULT_POINTS, DEFAULT_START, DEFAULT_STOP,
                                ENHANCE_KEYWORDS, INFO_KEYWORDS, PARAMETERS)
from leftovers import temp_folder
from method_rows import rows_mismatch

PACKAGE_DIR = os.path.dirname(os.path.abspath(VeskControl2.__file__))
SOURCE_DIR = os.environ.get("VESK_SOURCE_DIR")
BUILD_DIR = os.environ.get("VESK_BUILD_DIR")
CMAKE = os.environ.get("VESK_CMAKE_COMMAND")
PROJECT_VERSION = os.environ.get("VESK_PROJECT_VERSION")
# The library of the test build (a virtual instrument behind it).
TEST_LIBRARY = os.environ["VESKCONTROL2_LIBRARY"]


# Units each method's help must name for its arguments or answers: a row for
# every method of the table, [] where it takes and answers no unit, so that a
# new method is refused until its row says which.
UNITS = {
    "DLLVer": [], "FND": ["dBm", "kHz"], "FNDSN": [], "CloseVNA": [], "InsDiag": [],
    "ResetErr": [], "InitVar": [], "SelectKit": [], "SelectSigGen": [],
    "SetSigGen": ["MHz", "dBm"], "SetKit": ["mm", "pH"], "SelectCal": [],
    "SetCWmode": ["MHz", "dBm", "ms"], "SetFreqPlan": ["MHz", "dBm", "Hz"], "SetTrig": [],
    "GetInfo": ["Hz"], "SetEnhance": ["Hz", "dBm", "ns"], "GetData": ["Hz", "dB", "ns"],
    "GetMem": ["Hz"], "FndPt": ["MHz", "Hz"], "AppMemMath": [], "SaveToMem": [], "Measure": [],
    "SaveCal": [], "LoadCal": [], "MeasCal": ["mm"], "AppCal": ["mm"], "SelectP1dB": [],
    "SelectAMPM": [], "SelectSaveMeas": [], "SaveKit": [], "SetRef": ["metres"],
    "DoP1dBCal": ["dB", "MHz"], "DoP1dBMeas": ["dBm", "MHz"], "DoAMPMCal": ["dB", "MHz"],
    "DoAMPMMeas": ["dBm"], "SetRXQ": [], "SetSysZo": ["ohm"], "SetLimits": ["MHz"],
    "ZConversion": ["ohm"], "TestLimits": ["MHz"],
}


def run_python(code, pythonpath, env_changes):
    env = dict(os.environ, PYTHONPATH=pythonpath, PYTHONDONTWRITEBYTECODE="1")
    for name, value in env_changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                          text=True, timeout=120)


PRINT_PATH = "import VeskControl2; print(VeskControl2.library_path)"



def measured_or_not(call, *args, **kwargs):
    """What a read answers, strict or not: a trace with nothing measured
    gives its values with that reason, which strict mode raises."""
    try:
        return call(*args, **kwargs)
    except VeskControl2.FailureAnswer as e:
        if not (e.reason or "").startswith("nothing measured"):
            raise
        return e.answer

class LibraryLookupTest(unittest.TestCase):
    """A copy of the package in a scratch folder, the test library linked
    into the places the package looks in."""

    def setUp(self):
        self.root = temp_folder(self)
        self.package = os.path.join(self.root, "site", "VeskControl2")
        shutil.copytree(PACKAGE_DIR, self.package,
                        ignore=shutil.ignore_patterns("__pycache__", "_installed.py"))

    def link(self, folder):
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "libVeskControl2.so")
        os.symlink(TEST_LIBRARY, path)
        return path

    def installed_with_library_in(self, folder):
        with open(os.path.join(self.package, "_installed.py"), "w") as f:
            f.write("LIBRARY_DIR = %r\n" % os.path.relpath(folder, self.package))

    def loaded(self, **env):
        env.setdefault("LD_LIBRARY_PATH", None)
        run = run_python(PRINT_PATH, os.path.dirname(self.package), env)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout.strip()

    def test_each_place_in_turn(self):
        chosen = self.link(os.path.join(self.root, "chosen"))
        beside = self.link(self.package)
        prefix_lib = os.path.join(self.root, "prefix", "lib")
        prefix = self.link(prefix_lib)
        self.installed_with_library_in(prefix_lib)
        system = self.link(os.path.join(self.root, "system"))

        # The variable wins over every other place, an installed package's too.
        self.assertEqual(self.loaded(VESKCONTROL2_LIBRARY=chosen), chosen)
        self.assertEqual(self.loaded(VESKCONTROL2_LIBRARY=None), beside)
        os.remove(beside)
        self.assertEqual(self.loaded(VESKCONTROL2_LIBRARY=None), prefix)
        os.remove(prefix)
        self.assertEqual(self.loaded(VESKCONTROL2_LIBRARY=None,
                                     LD_LIBRARY_PATH=os.path.dirname(system)), system)

    def test_a_missing_library_names_the_places_tried(self):
        self.link(self.package)
        missing = os.path.join(self.root, "nowhere", "libVeskControl2.so")
        run = run_python(PRINT_PATH, os.path.dirname(self.package),
                         {"VESKCONTROL2_LIBRARY": missing, "LD_LIBRARY_PATH": None})
        # No fallback to the library beside the package: the variable's
        # library or none.
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("VESKCONTROL2_LIBRARY: " + missing, run.stderr)

        os.remove(os.path.join(self.package, "libVeskControl2.so"))
        run = run_python(PRINT_PATH, os.path.dirname(self.package),
                         {"VESKCONTROL2_LIBRARY": None, "LD_LIBRARY_PATH": None})
        self.assertNotEqual(run.returncode, 0)
        for place in ("beside the package: " + os.path.join(self.package, "libVeskControl2.so"),
                      "the install prefix: ", "the system's library path: libVeskControl2.so"):
            self.assertIn(place, run.stderr)

    def test_the_tests_load_the_library_they_name(self):
        self.assertEqual(os.path.realpath(VeskControl2.library_path),
                         os.path.realpath(TEST_LIBRARY))


class HelpTest(unittest.TestCase):
    def test_the_package_and_these_tests_know_the_librarys_methods(self):
        # The library's own table, slot by slot until it names none.
        lib = VeskControl2.library
        library = []
        while lib.VeskControl2_MethodName(len(library)) is not None:
            slot = len(library)
            library.append((lib.VeskControl2_MethodName(slot).decode(),
                            lib.VeskControl2_MethodArgCount(slot)))
        # A method the library has and a list lacks (or holds with another
        # count) is named with the file to add its row to.
        lists = (("src/automation/python/VeskControl2/_methods.py (METHODS)",
                  [(m.name, len(m.args)) for m in VeskControl2.METHODS]),
                 ("library_parameters.py (PARAMETERS, from the library's table)",
                  [(name, len(params.split())) for name, params in PARAMETERS]))
        for where, rows in lists:
            for name, count in library:
                with self.subTest(method=name, file=where):
                    self.assertIn((name, count), rows,
                                  "%s: no row for %s with %d arguments" % (where, name, count))
            for name, count in rows:
                with self.subTest(method=name, file=where):
                    self.assertIn((name, count), library,
                                  "%s: a row for %s with %d arguments, which the library does "
                                  "not have" % (where, name, count))
            self.assertEqual(rows, library, "%s: the rows' order is the library's slots" % where)
        for slot, (name, _count) in enumerate(library):
            self.assertEqual(lib.VeskControl2_MethodSlot(name.upper().encode()), slot)

    def test_signatures_hold_the_interface_names(self):
        for name, params in PARAMETERS:
            with self.subTest(method=name):
                method = getattr(VeskControl2.VeskVNA_2, name)
                self.assertEqual(list(inspect.signature(method).parameters),
                                 ["self"] + params.split())
                self.assertTrue(method.__doc__)

    def test_every_method_has_its_units_row(self):
        mismatch = rows_mismatch(UNITS, "UNITS (tests/automation/python/test_package.py)",
                                 "the units its help names, [] for none")
        if mismatch:
            self.fail(mismatch)

    def test_help_names_the_units(self):
        for method in VeskControl2.METHODS:
            doc = getattr(VeskControl2.VeskVNA_2, method.name).__doc__
            for unit in UNITS.get(method.name, []):
                with self.subTest(method=method.name, unit=unit):
                    self.assertRegex(doc, r"\b%s\b" % unit)

    def test_the_header_carries_the_same_table(self):
        """The method list of the header the build installs is the one the
        table prints; where it differs, only the lines that differ are
        shown."""
        if not BUILD_DIR:
            self.skipTest("VESK_BUILD_DIR not set")
        with open(os.path.join(BUILD_DIR, "src", "automation", "include",
                               "VeskControl2.h")) as f:
            header = f.read()
        printed = VeskControl2._methods.header_comment()
        if printed in header:
            return
        first = printed.splitlines()[0]
        start = header.find(first)
        end = header.find(" */", start) + len(" */") if start >= 0 else -1
        kept = header[start:end] if start >= 0 and end > start else ""
        diff = "\n".join(difflib.unified_diff(kept.splitlines(), printed.splitlines(),
                                               "VeskControl2.h", "printed", lineterm=""))
        self.fail("The method list of the built VeskControl2.h differs from the table's "
                  "(build again: src/automation/python/write_from_table.py writes it)"
                  + (":\n" + diff if kept else "; the header has no line %r" % first))

    def test_the_guide_states_the_number_of_methods(self):
        if not SOURCE_DIR:
            self.skipTest("VESK_SOURCE_DIR not set")
        with open(os.path.join(SOURCE_DIR, "docs", "Python.md")) as f:
            stated = re.findall(r"\bhas (\d+) methods\b", f.read())
        self.assertEqual(stated, [str(len(VeskControl2.METHODS))],
                         "docs/Python.md: the number of methods it states")


class CallErrorsTest(unittest.TestCase):
    def setUp(self):
        self.home = temp_folder(self)
        os.environ["HOME"] = self.home
        self.vna = VeskControl2.VeskVNA_2()
        self.addCleanup(self.vna.close)
        self.assertEqual(self.vna.FND(), 1234)
        self.addCleanup(self.vna.CloseVNA)

    def test_keywords_are_accepted(self):
        self.assertEqual(self.vna.SetFreqPlan(Fstart=1000, Fstep=1, i=101, P=0, b=1000), "OK")
        self.assertEqual(self.vna.GetInfo(para="FREQPLAN"), "1000000000,1100000000,1000000,101,0")
        with self.assertRaises(TypeError):
            self.vna.SetFreqPlan(1000, 1, 101, 0, bandwidth=1000)

    def test_conversion_errors_name_method_and_argument(self):
        cases = [
            # call, args, number, position, argument
            ("SetCWmode", ("abc", 101, 0, 1), 13, 1, "f"),
            ("SetCWmode", (1000, 101, 0, "2 ms"), 13, 4, "T"),
            ("GetData", ("S21", "LOGMAG", 40000), 6, 3, "Pnt"),
            ("SetSigGen", ("CW", 1000, "loud"), 13, 3, "P2"),
            ("SetEnhance", ("AVER", "many"), 13, 2, "k"),
        ]
        for name, args, number, position, argument in cases:
            with self.subTest(method=name, args=args):
                with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
                    getattr(self.vna, name)(*args)
                e = caught.exception
                self.assertEqual((e.number, e.method, e.position, e.argument),
                                 (number, name, position, argument))
                self.assertTrue(str(e).startswith("%s, argument %d (%s = %r)"
                                                  % (name, position, argument, args[position - 1])),
                                str(e))

    def test_an_error_of_no_argument_names_the_method(self):
        with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
            self.vna.SaveKit(os.path.join(self.home, "no", "such", "dir", "k.kit"), 1)
        self.assertIsNone(caught.exception.argument)
        self.assertRegex(str(caught.exception), r"^SaveKit: \d+: ")

    def test_none_is_refused_naming_the_argument(self):
        with self.assertRaisesRegex(TypeError, r"SetFreqPlan\(\) argument 3 \(i\) is None"):
            self.vna.SetFreqPlan(1000, 1, None, 0, 1000)
        with self.assertRaisesRegex(TypeError, r"GetInfo\(\) argument 1 \(para\) is None"):
            self.vna.GetInfo(para=None)
        # Nothing ran: the plan is still the default one.
        self.assertTrue(self.vna.GetInfo("FREQPLAN").startswith(DEFAULT_START + ","))

    def test_a_truth_value_is_refused_where_a_number_is_wanted(self):
        truths = [True, False]
        try:
            import numpy
        except ImportError:
            numpy = None
        if numpy is not None:
            truths += [numpy.bool_(True), numpy.bool_(False)]
        cases = [
            # method, args before the truth value, position, argument, args after it
            ("SetFreqPlan", (1000, 1), 3, "i", (0, 1000)),        # number
            ("GetData", ("S21", "LOGMAG"), 3, "Pnt", ()),         # whole number
            ("SetEnhance", ("AVER",), 2, "k", ()),                # number or text
            ("SetLimits", (1, "S21"), 3, "FreqLow", (2000, -3, 3)),
            ("SaveCal", (), 1, "FileName", ()),                   # text: never "True"
        ]
        for truth in truths:
            for name, before, position, argument, after in cases:
                with self.subTest(method=name, truth=repr(truth)):
                    with self.assertRaisesRegex(
                            TypeError, r"^%s\(\) argument %d \(%s\) is %s, a truth value; give a"
                            % (name, position, argument, re.escape(repr(truth)))):
                        getattr(self.vna, name)(*before, truth, *after)
        # Nothing ran: the plan is still the default one.
        self.assertTrue(self.vna.GetInfo("FREQPLAN").startswith(DEFAULT_START + ","))
        # A truth value where one is wanted still goes through.
        self.assertEqual(self.vna.SetSysZo(75, True), "OK")
        self.assertEqual(self.vna.GetInfo("EXMATCH"), "1")
        if numpy is None:
            self.skipTest("numpy is not installed: its scalars are not tried")
        self.assertEqual(self.vna.SetSysZo(75, numpy.bool_(False)), "OK")
        self.assertEqual(self.vna.GetInfo("EXMATCH"), "0")
        self.assertEqual(self.vna.SetSysZo(75, numpy.bool_(True)), "OK")
        self.assertEqual(self.vna.GetInfo("EXMATCH"), "1")
        # numpy's integer and float scalars are numbers.
        self.assertEqual(self.vna.SetFreqPlan(numpy.float64(1000), numpy.float32(1.5),
                                              numpy.int64(101), numpy.int8(0),
                                              numpy.uint32(1000)), "OK")
        self.assertEqual(self.vna.GetInfo("FREQPLAN"), "1000000000,1150000000,1500000,101,0")
        self.assertEqual(self.vna.GetData("S21", "REAL", numpy.int16(101)).split(",")[0],
                         "1150000000")
        # Their NaN and infinities are refused as Python's are, whatever the width.
        strict = VeskControl2.VeskVNA_2(strict=True)
        self.addCleanup(strict.close)
        for value in (numpy.float32("nan"), numpy.float16("inf"), numpy.longdouble("-inf")):
            with self.subTest(value=repr(value)):
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    strict.SetFreqPlan(1000, value, 101, 0, 1000)
                self.assertRegex(caught.exception.reason,
                                 r"^Fstep = -?(NaN|Inf): not a finite number$")
                with self.assertRaisesRegex(VeskControl2.VeskControl2Error,
                                            r"Pnt = -?(NaN|Inf): not a finite number"):
                    strict.GetData("S21", "REAL", value)
        # A number stands where a text or a number is taken, never for a text alone.
        self.assertEqual(self.vna.SetEnhance("SMOO", numpy.int64(2)), "OK")
        with self.assertRaisesRegex(TypeError, r"^SaveCal\(\) argument 1 \(FileName\) is "
                                               r".*1.*, a number; give a text"):
            self.vna.SaveCal(numpy.float64(1))

    def test_failure_answer_carries_method_answer_and_a_short_message(self):
        strict = VeskControl2.VeskVNA_2(strict=True)
        self.addCleanup(strict.close)
        # A file of another kind: the reader answers the start of its first
        # line (at most 32 characters) after "Error (type)".
        other = os.path.join(self.home, "notes.cal")
        with open(other, "w") as f:
            f.write("x" * 600 + "\n")
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            strict.LoadCal(other)
        e = caught.exception
        self.assertEqual(e.method, "LoadCal")
        self.assertIsNone(e.number)
        self.assertEqual(e.answer, "Error (type)" + "x" * 32)
        self.assertTrue(str(e).startswith("LoadCal answered 'Error (type)" + "x" * 32 + "' ("))
        self.assertIn("it is not a calibration file", e.reason)
        # A long answer is cut in the message, which says how long it was.
        e = VeskControl2.FailureAnswer("LoadCal", "Error (type)" + "x" * 600)
        self.assertEqual(e.answer, "Error (type)" + "x" * 600)
        self.assertLess(len(str(e)), 150)
        self.assertTrue(str(e).startswith("LoadCal answered 'Error (type)xxx"), str(e))
        self.assertIn("(612 characters)", str(e))
        self.assertEqual(e.message, str(e))
        # A short answer stands whole in the message.
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            strict.SetTrig("free")
        self.assertEqual(str(caught.exception),
                         "SetTrig answered 'Invalid argument' (para = \"free\": not Free, "
                         "Positive or Negative, written exactly so)")
        self.assertIsInstance(caught.exception, VeskControl2.VeskControl2Error)


def one_line(text):
    return " ".join(text.split())


class HelpIsTakenTest(unittest.TestCase):
    """What the help shows is taken when a script copies it into a call,
    and the help says what happens where it does not."""

    def setUp(self):
        self.home = temp_folder(self)
        os.environ["HOME"] = self.home
        self.vna = VeskControl2.VeskVNA_2(strict=True)
        self.addCleanup(self.vna.close)
        self.assertEqual(self.vna.FND(), 1234)
        self.addCleanup(self.vna.CloseVNA)

    def test_the_time_domain_forms_of_the_help_and_the_refusal_are_taken(self):
        vna = self.vna
        doc = one_line(VeskControl2.VeskVNA_2.SetEnhance.__doc__)
        examples = re.findall(r'"([^"]*)"',
                              re.search(r'TDP "[^"]*".*?as in ((?:"[^"]*"(?:, | or )?)+)', doc)[1])
        self.assertEqual(examples, ["AUTO,RECT,", "RES,75,RECT,", "AUTO,KAISERB,6"])
        # A mode that is none is refused for its mode, whatever the count.
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            vna.SetEnhance("TDP", "FOO,RECT")
        self.assertEqual(caught.exception.reason,
                         'k = "FOO,RECT": the mode "FOO" is not AUTO, SHORT, OPEN or RES')
        # The form the refusal of a short value shows, with its examples.
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            vna.SetEnhance("TDP", "AUTO,RECT")
        reason = caught.exception.reason
        self.assertIn("not 2", reason)
        self.assertEqual(re.findall(r'"([^"]*)"', reason.split("as in")[1]), examples)
        read = {"AUTO,RECT,": "Auto,Rect", "RES,75,RECT,": "Res,75,Rect",
                "AUTO,KAISERB,6": "Auto,KaiserB,6"}
        for k in examples:
            with self.subTest(k=k):
                self.assertEqual(vna.SetEnhance("TDP", k), "OK")
                self.assertTrue(vna.GetInfo("TDP").endswith("," + read[k]), vna.GetInfo("TDP"))

    def test_the_setting_keywords_of_the_refusal_are_the_helps_and_each_is_taken(self):
        # An unknown keyword's refusal lists the library's own keywords: the
        # help names the same, and each reaches its setting (the value set,
        # or refused for that setting's reason, never as an unknown keyword).
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            self.vna.SetEnhance("XYZ", 1)
        listed = re.fullmatch(r'para = "XYZ": not ((?:\w+, )*\w+) or (\w+)',
                              caught.exception.reason)
        self.assertIsNotNone(listed, caught.exception.reason)
        keywords = listed[1].split(", ") + [listed[2]]
        para = [a for m in VeskControl2.METHODS if m.name == "SetEnhance"
                for a in m.args if a.name == "para"][0]
        self.assertEqual(re.findall(r'"(\w+)"', para.text), keywords)
        for keyword in keywords:
            with self.subTest(keyword=keyword):
                try:
                    self.vna.SetEnhance(keyword, 1)
                except VeskControl2.FailureAnswer as e:
                    self.assertNotIn(listed[0].split(": ")[1], e.reason or "")

    def test_the_keyword_helps_name_every_row_of_their_tables(self):
        # A keyword added to GetInfo's or SetEnhance's table (in the order of
        # the table) is named by its help; a word the help names is taken.
        named = {}
        for method, table in (("GetInfo", INFO_KEYWORDS), ("SetEnhance", ENHANCE_KEYWORDS)):
            para = [a for m in VeskControl2.METHODS if m.name == method
                    for a in m.args if a.name == "para"][0]
            named[method] = re.findall(r'"(\w+)"', para.text)
            with self.subTest(method=method):
                self.assertEqual([w for w in named[method] if w in table], table,
                                 "%s's help (src/automation/python/VeskControl2/_methods.py)"
                                 " must name each keyword of its table, in its order" % method)
        # GetInfo's help also names kits' keywords, a stem with a port.
        for word in [w for w in named["GetInfo"] if w not in INFO_KEYWORDS]:
            with self.subTest(keyword=word):
                self.assertNotEqual(self.vna.GetInfo(word), "Error")

    def test_trace_help_names_what_it_takes_and_when_it_refuses(self):
        vna = self.vna
        doc = one_line(VeskControl2.VeskVNA_2.trace.__doc__)
        formats = re.findall(r'"([A-Z]+)"', doc[doc.index("fmt:"):doc.index("Smoothing")])
        # Those of GetData, and "COMPLEX".
        measure_type = [a for m in VeskControl2.METHODS if m.name == "GetData"
                        for a in m.args if a.name == "MeasType"][0]
        self.assertEqual(set(formats) - {"COMPLEX"},
                         set(re.findall(r'"([A-Z]+)"', measure_type.text)))
        self.assertIn("COMPLEX", formats)
        for words in ("1024 points", "frequency step", "13", "TypeError", "SaveToMem"):
            self.assertIn(words, doc)
        # The refusals the help names: the time domain is computed afresh
        # after FND, here on its plan of 101 points.
        with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
            vna.trace("S21", "TD")
        self.assertEqual(caught.exception.number, 5)
        with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
            vna.trace("RAWDATA", "LOGMAG")
        self.assertEqual((caught.exception.number, caught.exception.argument), (13, "para"))
        self.assertEqual(vna.SetFreqPlan(5.86, 5.86, 1024, 0, 140000), "OK")
        # A memory to read (before one is stored, strict mode raises): a
        # trace measured and stored.
        VeskControl2.library.VeskControl2Sim_Connect("thru")
        for call, args in (("MeasCal", ("S21", "THRU")), ("AppCal", ("S21",)),
                           ("Measure", ("S21",)), ("SaveToMem", ("S21",))):
            self.assertEqual(getattr(vna, call)(*args), "OK")
        for fmt in formats:
            for memory in (False, True):
                with self.subTest(fmt=fmt, memory=memory):
                    if memory and fmt == "TD":
                        with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
                            vna.trace("S21", fmt, memory=memory)
                        self.assertEqual((caught.exception.number, caught.exception.argument),
                                         (13, "fmt"))
                        continue
                    x, y = measured_or_not(vna.trace, "S21", fmt, memory=memory)
                    self.assertEqual((len(x), len(y)), (1024, 1024))

    def test_the_help_says_what_a_port_or_sex_it_calls_other_does(self):
        vna = self.vna
        kit = os.path.join(self.home, "k.kit")
        doc = one_line(VeskControl2.VeskVNA_2.SelectKit.__doc__)
        self.assertIn("any other value (0 or 3 too) port 2", doc)
        self.assertIn("any other value (0 or 3 too) port 2",
                      one_line(VeskControl2.VeskVNA_2.SaveKit.__doc__))
        self.assertIn('"X"', one_line(VeskControl2.VeskVNA_2.SetKit.__doc__))
        plain = [0, 0, 0, 0, 0, 0, 0, 0, 0]
        for port in (0, 3):
            with self.subTest(port=port):
                self.assertEqual(vna.SetKit("Two", "X", *plain, 2, "False", "", "False", ""),
                                 "OK")
                self.assertEqual(vna.SetKit("One", "Male", *plain, 1, "False", "", "False", ""),
                                 "OK")
                # Saved from port 0 or 3: the port-2 kit, female.
                self.assertEqual(vna.SaveKit(kit, port), "OK")
                with open(kit) as f:
                    self.assertEqual(f.read().splitlines()[:2], ['"Two"', "#FALSE#"])
                # Loaded into port 0 or 3: the port-2 kit.
                self.assertEqual(vna.SetKit("Other", "Male", *plain, 2, "False", "", "False", ""),
                                 "OK")
                self.assertEqual(vna.SelectKit(kit, port), "OK")
                self.assertEqual(vna.GetInfo("CALKIT2"), "Two")
                self.assertEqual(vna.GetInfo("CALKIT1"), "One")

    def test_fndsn_closes_the_open_link_first(self):
        vna = self.vna
        self.assertIn("closes the instrument link of this thread",
                      one_line(VeskControl2.VeskVNA_2.FNDSN.__doc__))
        self.assertEqual(vna.SetFreqPlan(1000, 1, 101, 0, 1000), "OK")
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            vna.FNDSN("NOSUCH")
        self.assertEqual(caught.exception.answer, "0")
        self.assertTrue(caught.exception.reason.startswith('SN = "NOSUCH": no instrument'),
                        caught.exception.reason)
        # No link is left open, and the settings are as they were.
        with self.assertRaises(VeskControl2.FailureAnswer):
            vna.CloseVNA()
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            vna.Measure("S21")
        self.assertIn("FND first", caught.exception.reason)
        self.assertEqual(vna.GetInfo("FREQPLAN"), "1000000000,1100000000,1000000,101,0")
        # The virtual instrument's USB serial, as docs/Python.md gives it.
        self.assertEqual(vna.FNDSN("VK6Q01234"), 1234)
        self.assertTrue(
            vna.GetInfo("FREQPLAN").startswith(DEFAULT_START + "," + DEFAULT_STOP + ","))


class GroupDelayBeforeMeasureTest(unittest.TestCase):
    """A thread's first object, before FND: the plan has no frequency step
    yet, so the group delay has no phase slope to come from and reads 0 for
    every point, also once a memory trace is stored or a calibration file
    loaded."""

    def test_group_delay_reads_zero_until_it_is_computed(self):
        found = {}
        folder = temp_folder(self)

        def fresh_thread():
            try:
                with VeskControl2.VeskVNA_2(strict=True) as vna:
                    found["plan"] = vna.GetInfo("FREQPLAN")
                    # Nothing is measured: strict mode raises, the values
                    # in the answer.
                    found["all"] = measured_or_not(vna.GetData, "S21", "GD", 0)
                    # No memory is stored yet: strict mode raises, the
                    # values in the answer.
                    try:
                        vna.GetMem("S21", "GD", 2)
                    except VeskControl2.FailureAnswer as e:
                        found["mem"] = e.answer
                    found["trace"] = list(measured_or_not(vna.trace, "S21", "GD")[1])
                    try:
                        vna.trace("S21", "GD", memory=True)
                    except VeskControl2.FailureAnswer as e:
                        found["memtrace"] = list(e.answer[1])
                    # Nothing measured, nothing is stored.
                    try:
                        vna.SaveToMem("S21")
                    except VeskControl2.FailureAnswer as e:
                        found["stored"] = e.answer
                    cal = os.path.join(folder, "before.cal")
                    vna.SaveCal(cal)
                    vna.LoadCal(cal)
                    found["loaded"] = list(measured_or_not(vna.trace, "S21", "GD")[1])
            except Exception as e:  # reported to the test's own thread
                found["error"] = e

        t = threading.Thread(target=fresh_thread, daemon=True)
        t.start()
        t.join(120)
        self.assertFalse(t.is_alive(), "the calls did not end in 120 s")
        self.assertNotIn("error", found)
        # The default plan without its step yet.
        self.assertEqual(found["plan"],
                         ",".join((DEFAULT_START, DEFAULT_STOP, "0", str(DEFAULT_POINTS), "0")))
        self.assertEqual(found["all"], ",".join([DEFAULT_START + ",0"] * DEFAULT_POINTS))
        self.assertEqual(found["mem"], DEFAULT_START + ",0")
        self.assertEqual(found["trace"], [0.0] * DEFAULT_POINTS)
        self.assertEqual(found["memtrace"], [0.0] * DEFAULT_POINTS)
        self.assertEqual(found.get("stored"), "Error")
        self.assertEqual(found.get("loaded"), [0.0] * DEFAULT_POINTS)


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.root = temp_folder(self)

    def test_installed_package_imports_from_a_scratch_prefix(self):
        if not (BUILD_DIR and CMAKE and PROJECT_VERSION):
            self.skipTest("not run by ctest")
        prefix = os.path.join(self.root, "prefix")
        run = subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", prefix,
                              "--component", "VeskControl2Python"],
                             capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        found = [d for d, _, files in os.walk(prefix) if "_installed.py" in files]
        self.assertEqual(len(found), 1, found)
        package = found[0]
        self.assertTrue(os.path.exists(os.path.join(package, "__init__.py")))
        # The package is where python3 looks, or the install said how to get it there.
        site = os.path.dirname(package)
        self.assertTrue(site.endswith(("site-packages", "dist-packages")), site)
        self.assertIn("export PYTHONPATH=" + site, run.stdout)

        # The library as cmake --install puts it: the prefix's lib folder.
        namespace = {}
        with open(os.path.join(package, "_installed.py")) as f:
            exec(f.read(), namespace)
        library = os.path.normpath(os.path.join(package, namespace["LIBRARY_DIR"],
                                                "libVeskControl2.so"))
        self.assertTrue(library.startswith(prefix + os.sep), library)
        os.makedirs(os.path.dirname(library), exist_ok=True)
        os.symlink(TEST_LIBRARY, library)
        run = run_python("import VeskControl2; print(VeskControl2.__version__);"
                         "print(VeskControl2.library_path); print(VeskControl2.__file__)",
                         site, {"VESKCONTROL2_LIBRARY": None, "LD_LIBRARY_PATH": None})
        self.assertEqual(run.returncode, 0, run.stderr)
        version, path, init = run.stdout.split()
        self.assertEqual(version, PROJECT_VERSION)
        self.assertEqual(path, library)
        self.assertEqual(init, os.path.join(package, "__init__.py"))

    def test_version_is_the_projects(self):
        if not PROJECT_VERSION:
            self.skipTest("not run by ctest")
        self.assertEqual(VeskControl2.__version__, PROJECT_VERSION)

    def test_pip_installs_the_package_folder(self):
        try:
            import setuptools  # noqa: F401
            import wheel  # noqa: F401
        except ImportError:
            self.skipTest("pip needs setuptools and wheel to build offline")
        # pip builds in the folder it is given: build a copy.
        source = os.path.join(self.root, "source")
        shutil.copytree(os.path.dirname(PACKAGE_DIR), source,
                        ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
        target = os.path.join(self.root, "target")
        run = subprocess.run([sys.executable, "-m", "pip", "install", "--no-build-isolation",
                              "--no-index", "--no-deps", "--target", target, source],
                             capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        run = run_python("import VeskControl2; print(VeskControl2.__version__)", target, {})
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.strip(), VeskControl2.__version__)


if __name__ == "__main__":
    unittest.main()
