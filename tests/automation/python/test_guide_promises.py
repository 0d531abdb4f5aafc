"""What a script meets, said once in docs/Python.md and done so by the
library: the plan FND sets but does not load, ALLN's need of the port-1
kit's thru data, a truth value given as other text, a lone surrogate in a
text, FndPt on a CW plan at GHz (a 32-bit frequency), a kit's data files
(their 201 rows however laid out, no more rows after them, text there
passed over and named), smoothing's window at small apertures and at the
trace's ends, and where the package finds the library when pip installed
it. Each is tried through the script's own calls against the virtual
instrument, and the guide's sentence is looked for as the library acts."""

import os
import re
import struct

import VeskControl2

from library_parameters import DEFAULT_POINTS, DEFAULT_START, DEFAULT_STEP, DEFAULT_STOP
from test_veskcontrol2 import OpenInstrument

# The default plan as GetInfo("FREQPLAN") answers it.
_DEFAULT_PLAN = ",".join((DEFAULT_START, DEFAULT_STOP, DEFAULT_STEP, str(DEFAULT_POINTS), "0"))

SOURCE_DIR = os.environ.get("VESK_SOURCE_DIR", "")
BUILD_DIR = os.environ.get("VESK_BUILD_DIR", "")
_NO_PLAN = "no plan is loaded in the instrument (SetFreqPlan first)"


def flat(text):
    """The text with every run of blanks and line ends as one blank."""
    return re.sub(r"\s+", " ", text)


def single(x):
    """x as the 32-bit float the library turns it into."""
    return struct.unpack("f", struct.pack("f", x))[0]


class GuidePromisesTest(OpenInstrument):
    def setUp(self):
        if not SOURCE_DIR:
            self.skipTest("VESK_SOURCE_DIR not set")
        with open(os.path.join(SOURCE_DIR, "docs", "Python.md")) as f:
            self.guide = flat(f.read())
        super().setUp()

    def says(self, sentence):
        if flat(sentence) not in self.guide:
            self.fail("docs/Python.md does not say, as the library does: " + sentence)

    def refused(self, call, answer):
        """The reason strict mode gives for a call that answers `answer`."""
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            call(self.strict)
        self.assertEqual(caught.exception.answer, answer)
        return caught.exception.reason

    def test_fnd_sets_a_plan_it_does_not_load(self):
        vna = self.vna
        self.assertEqual(vna.GetInfo("FREQPLAN"), _DEFAULT_PLAN)
        # Nothing needing the plan in the instrument works before SetFreqPlan.
        calls = (
            (lambda v: v.MeasCal("S11", "OPEN"), "Error",
             "OPEN of S11 was not measured: " + _NO_PLAN),
            (lambda v: v.SetRXQ(), "No sweep set",
             "no plan is loaded in the instrument (SetFreqPlan or SetCWmode first)"),
            (lambda v: v.SetEnhance("POWR", 0), "Error",
             'para = "POWR": POWR needs a plan loaded in the instrument (SetFreqPlan first)'),
        )
        for call, answer, reason in calls:
            with self.subTest(answer=answer, reason=reason):
                self.assertEqual(call(vna), answer)
                self.assertEqual(self.refused(call, answer), reason)
        # SetFreqPlan loads it; InitVar leaves none loaded again.
        self.assertEqual(vna.SetFreqPlan(50, 60, 51, -5, 15000), "OK")
        self.assertEqual(vna.MeasCal("S11", "OPEN"), "OK")
        self.assertEqual(vna.InitVar(), "OK")
        self.assertEqual(vna.MeasCal("S11", "OPEN"), "Error")
        self.says("is only set, not loaded into the instrument, and `InitVar` leaves none loaded"
                  " either: give the plan with `SetFreqPlan`")
        self.says('"OPEN of S11 was not measured: ' + _NO_PLAN + '"')
        help_text = flat(VeskControl2.VeskVNA_2.FND.__doc__)
        self.assertIn("set, not loaded into the instrument: SetFreqPlan (or SetCWmode, LoadCal)"
                      " comes before MeasCal", help_text)

    def test_alln_takes_its_thru_from_the_port1_kit(self):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(50, 60, 51, -5, 15000), "OK")
        self.assertEqual(vna.GetInfo("KIT1T"), "0")
        for std in ("SHORTP1OPENP2", "LOADP1SHORTP2", "THRU"):
            with self.subTest(std=std):
                self.assertEqual(vna.MeasCal("ALLN", std), "Error")
                self.assertIn("ALLN needs the thru data of the port-1 kit",
                              self.refused(lambda v: v.MeasCal("ALLN", std), "Error"))
        # A flush thru in the port-1 kit's thru data: ALLN measures.
        thru = os.path.join(self.home, "thru.dat")
        with open(thru, "w") as f:
            for r in range(201):
                f.write("%d,0,0,1,0,1,0,0,0\n" % (1 + r * 30))
        self.assertEqual(vna.SetKit("K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, False, "", True,
                                    thru), "OK")
        self.assertEqual(vna.GetInfo("KIT1T"), "1")
        self.assertEqual(vna.MeasCal("ALLN", "THRU"), "OK")
        self.says('"ALLN" takes its thru from the port-1 kit: that kit must carry thru data')
        self.says('without it every `MeasCal("ALLN", ...)` answers "Error" and measures nothing')

    def test_a_kits_data_file_holds_its_201_rows_however_laid_out_and_no_more(self):
        vna = self.vna
        load = ["%s,0.5,-.25" % round(0.3 + 30 * r, 1) for r in range(201)]
        thru = ["%s,0,0,1,0,1,0,0,0" % round(0.3 + 30 * r, 1) for r in range(201)]
        crlf = "\r\n".join(load) + "\r\n"
        values = ",".join(load).split(",")
        taken = (
            ("CR LF", crlf),
            ("LF, no line end after the last row", "\n".join(load)),
            ("CR", "\r".join(load) + "\r"),
            ("blank lines, blanks and tabs", "\r\n\r\n".join(
                " %s ,\t%s, %s" % tuple(row.split(",")) for row in load) + "\r\n  \r\n\r\n"),
            ("a byte order mark and an end-of-file byte", "\ufeff" + crlf + "\x1a"),
            ("603 values one to a line", "\n".join(values) + "\n"),
            ("603 values on one line", ",".join(values) + "\r\n"),
            ("a row over two lines", "\r\n".join(
                "%s,%s\r\n%s" % tuple(row.split(",")) for row in load)),
        )
        cannot = "Cannot read %s: "
        form = "; a load data file holds 201 rows of MHz, real, imaginary, parted by commas"
        missing = list(load)
        missing[6] = "180.3,0.5"
        empty = list(load)
        empty[6] = "180.3,,0.5"
        falling = list(load)
        falling[7] = "0.2,0.5,-.25"
        refused = (
            ("401 rows", load + ["%d,0.5,-.25" % (6100 + r) for r in range(200)],
             "the file holds 401 rows, not 201 (row 202 on line 202)"),
            ("100,000 rows more", load + ["%d,0.5,-.25" % (6100 + r) for r in range(100000)],
             "the file holds 100201 rows, not 201 (row 202 on line 202)"),
            ("rows after text after the rows", load + ["# port 2"] + load,
             'rows go on after its 201 rows and "# port 2" (line 202): a row on line 203'),
            ("a value after the 603 one to a line", values + ["7"],
             "more follows its 201 rows (row 202 on line 604)"),
            ("200 rows", load[:200], "the file ends after 200 of its 201 rows (line 200)"),
            ("a row missing a value", missing, "line 7 holds 2 values where a row holds 3"),
            ("a row missing a value, rows to spare", missing + load[:40],
             "line 7 holds 2 values where a row holds 3"),
            ("an empty value", empty, "a value is missing (line 7)"),
            ("a frequency below the one before", falling,
             "row 8 (line 8): its frequency, 0.2 MHz, is not above that of the row before,"
             " 180.3 MHz (the frequencies rise from row to row)"),
        )
        dat = os.path.join(self.home, "load.dat")

        def set_load(v, port=1):
            return v.SetKit("K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, port, True, dat, False, "")

        for what, text in taken:
            with self.subTest(taken=what):
                with open(dat, "w", newline="", encoding="utf-8") as f:
                    f.write(text)
                for obj in (vna, self.strict):
                    self.assertEqual(set_load(obj), "OK")
                    self.assertEqual(vna.GetInfo("KITL1"), "1")
        for what, lines, where in refused:
            with self.subTest(refused=what):
                with open(dat, "w", newline="") as f:
                    f.write("\r\n".join(lines) + "\r\n")
                self.assertEqual(vna.SetKit("Kept", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, False,
                                            "", False, ""), "OK")
                self.assertEqual(set_load(vna, 2), "Error")
                self.assertEqual(vna.last_reason(), cannot % dat + where + form)
                self.assertEqual(self.refused(lambda v: set_load(v, 2), "Error"),
                                 cannot % dat + where + form)
                self.assertEqual(vna.GetInfo("CALKIT2"), "Kept")
        # Text after the rows that is no row (an "EOF" line, a comment) is
        # passed over: the kit is set, "OK" with a reason naming the text,
        # which strict mode raises on (its answer "OK"). The previous build
        # took it without a word; this one refused it.
        passed = (
            ("an EOF line", load + ["EOF"], '"EOF" (line 202)'),
            ("a blank line and a comment", load + ["", "# measured 2026-12-18, 50 ohm"],
             '"# measured 2026-12-1..." (line 203)'),
            ("three lines of text", load + ["END", "made by hand", "EOF"],
             '"END" (lines 202 to 204)'),
            ("a word after the last row on its line", load[:-1] + [load[-1] + ",EOF"],
             '"EOF" (line 201)'),
        )
        for what, lines, named in passed:
            with self.subTest(passed_over=what):
                with open(dat, "w", newline="") as f:
                    f.write("\r\n".join(lines) + "\r\n")
                reason = dat + ": the text after its 201 rows is not read: " + named
                for port in (1, 2):
                    self.assertEqual(vna.SetKit("Kept", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, port,
                                                False, "", False, ""), "OK")
                    self.assertEqual(set_load(vna, port), "OK")
                    self.assertEqual(vna.last_reason(), "the kit is set; " + reason)
                    self.assertEqual(vna.GetInfo("CALKIT%d" % port), "K")
                    self.assertEqual(vna.GetInfo("KITL%d" % port), "1")
                    self.assertEqual(vna.GetInfo("KITD%d" % port).split(",")[:4],
                                     ["201", "0.3", "0.5", "-0.25"])
                    self.assertEqual(self.refused(lambda v: set_load(v, port), "OK"),
                                     "the kit is set; " + reason)
        # The thru data file alike, and both files' texts named in one reason.
        with open(dat, "w", newline="") as f:
            f.write("\r\n".join(thru + ["END"]) + "\r\n")
        load_dat = os.path.join(self.home, "load-eof.dat")
        with open(load_dat, "w", newline="") as f:
            f.write("\r\n".join(load + ["EOF"]) + "\r\n")
        self.assertEqual(self.refused(lambda v: v.SetKit("K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                          1, True, load_dat, True, dat), "OK"),
                         "the kit is set; " + load_dat + ': the text after its 201 rows is not'
                         ' read: "EOF" (line 202); ' + dat + ': the text after its 201 rows is'
                         ' not read: "END" (line 202)')
        self.assertEqual(vna.GetInfo("KIT1TD").split(",")[:4], ["201", "0.3", "0", "0"])
        self.says("Items may be spread over lines in any way (the 603 values one to a line, or all"
                  " on one line), with blank lines, blanks around them and any line ends")
        self.says("the file holds 401 rows, not 201 (row 202 on line 202)")
        self.says('Text after the rows that is no row (an "EOF" line, a comment) is passed over:'
                  ' the kit is set, and "OK" comes with the reason `the kit is set; <file>: the'
                  ' text after its 201 rows is not read: "EOF" (line 202)`')
        self.says("line 7 holds 2 values where a row holds 3")

    def test_a_truth_value_given_as_other_text_is_answered_error(self):
        vna = self.vna
        for text in ("maybe", "yes", "True x"):
            with self.subTest(text=text):
                self.assertEqual(vna.SetSysZo(75, text), "Error")
                self.assertEqual(vna.GetInfo("SYSZO"), "50")
                reason = self.refused(lambda v: v.SetSysZo(75, text), "Error")
                self.assertEqual(reason, 'ExMatch = "%s": not True, False or a number'
                                 ' (Type mismatch)' % text)
                self.assertEqual(vna.SetKit("K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, text, "",
                                            "False", ""), "Error")
        # The texts it takes, and an object that is no text, number or truth value.
        for taken in ("TRUE", " false ", "1"):
            self.assertEqual(vna.SetSysZo(50, taken), "OK")
        with self.assertRaisesRegex(TypeError, r"SetSysZo\(\) argument 2 \(ExMatch\)"):
            vna.SetSysZo(75, [True])
        self.says('any other text ("maybe", "yes") is the library\'s to refuse, and those methods'
                  ' answer "Error" with the reason `ExMatch = "maybe": not True, False or a number'
                  ' (Type mismatch)`')

    def test_a_lone_surrogate_is_named_as_any_bad_text_is(self):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(50, 60, 51, -5, 15000), "OK")
        lone = "S2\ud800"
        calls = (
            ("trace", 1, "para", lambda: vna.trace(lone, "LOGMAG")),
            ("trace", 2, "fmt", lambda: vna.trace("S21", "LOG\udbff")),
            ("sparameter", 1, "para", lambda: vna.sparameter(lone, memory=True)),
            ("GetData", 1, "para", lambda: vna.GetData(lone, "LOGMAG", 1)),
            ("SetRef", 2, "k", lambda: vna.SetRef("S21", "\ud800")),
        )
        for method, position, name, call in calls:
            with self.subTest(method=method, name=name):
                with self.assertRaises(ValueError) as caught:
                    call()
                self.assertIs(type(caught.exception), ValueError)
                self.assertTrue(str(caught.exception).startswith(
                    "%s() argument %d (%s): 'utf-8' codec can't encode character"
                    % (method, position, name)), caught.exception)
        # A surrogate that stands for a byte is sent as that byte, and the
        # library names the keyword it does not know.
        with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
            vna.trace("S2\udc80", "LOGMAG")
        self.assertEqual((caught.exception.number, caught.exception.argument), (13, "para"))
        self.says("by every method and by `trace()` and `sparameter()` alike")

    def test_fndpt_on_a_cw_plan_at_ghz_reaches_the_points_a_32_bit_frequency_can(self):
        vna = self.vna

        def point(freq):
            """The point FndPt finds at freq, 0 for "Error"."""
            answer = vna.FndPt(freq, "S21", "LOGMAG", "NORMAL")
            return 0 if answer == "Error" else int(answer.split(",")[-1])

        def neighbours(f, count):
            """The 32-bit floats around f, `count` on each side."""
            bits = struct.unpack("I", struct.pack("f", f))[0]
            return [struct.unpack("f", struct.pack("I", bits + d))[0]
                    for d in range(-count, count + 1)]

        rows = (
            # (f MHz, points, the points some frequency reaches)
            (6000, 11, {1}),
            (1000, 11, {1, 7}),
            (2500, 101, {1, 25, 50, 74, 99}),
            (1234.5678, 11, {8}),
        )
        for f, points, reached in rows:
            with self.subTest(f=f):
                self.assertEqual(vna.SetCWmode(f, points, 0, 1), "OK")
                found = {point(x) for x in neighbours(single(f), 60)} - {0}
                self.assertEqual(found, reached)
        # The float nearest 1234.5678 lies 51 Hz below it, before point 1.
        self.assertAlmostEqual((single(1234.5678) - 1234.5678) * 1e6, -51, delta=0.1)
        for func in ("NORMAL", "PK"):
            self.assertEqual(vna.FndPt(1234.5678, "S21", "LOGMAG", func), "Error")
        self.says("after `SetCWmode(6000, 11, 0, 1)` only point 1 can be reached, after"
                  " `SetCWmode(1000, 11, 0, 1)` points 1 and 7")
        self.says("after `SetCWmode(1234.5678, 11, 0, 1)` the float nearest 1234.5678 MHz lies"
                  " 51 Hz below")

    def test_smoothing_takes_three_points_at_apertures_of_2_and_3_and_whole_windows_at_the_ends(
            self):
        vna = self.vna
        n = 51
        self.assertEqual(vna.SetFreqPlan(1000, 100, n, -5, 15000), "OK")
        VeskControl2.library.VeskControl2Sim_Connect("thru")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        # A 1 ns line turns the phase by 36 degrees a point.
        VeskControl2.library.VeskControl2Sim_Connect("line:1000")
        self.assertEqual(vna.Measure("S21"), "OK")

        def read(fmt):
            return [float(v) for v in vna.GetData("S21", fmt, 0).split(",")[1::2]]
        raw = {fmt: read(fmt) for fmt in ("REAL", "IMAG")}

        def smoothed(fmt, h):
            """The guide's rule: weights 1 within a half-width of 1, else
            falling from 1 to 0.2 and 0.2 - 0.8 / (h - 1) outermost (32-bit
            as the library keeps them), the window centred at least h + 1
            points from either end."""
            out = []
            for p in range(1, n + 1):
                c = min(max(p, h + 1), n - h)
                total, weights = 0.0, single(0)
                for k in range(-h, h + 1):
                    w = 1.0 if h <= 1 else single(
                        single(0.2) + single(single(0.8) * single((h - 1 - abs(k)) / (h - 1))))
                    total += w * raw[fmt][c + k - 1]
                    weights = single(weights + w)
                out.append(total / weights)
            return out
        # (SMOO percent, half-width): 4 % and 6 % of 51 points are apertures
        # of 2 and 3, both the plain mean of three points; 10 % is 5.
        for percent, h in ((4, 1), (6, 1), (10, 2)):
            with self.subTest(percent=percent):
                self.assertEqual(vna.SetEnhance("SMOO", percent), "OK")
                got = {fmt: read(fmt) for fmt in raw}
                for fmt in raw:
                    for k, (value, want) in enumerate(zip(got[fmt], smoothed(fmt, h)), 1):
                        self.assertAlmostEqual(value, want, delta=1e-6, msg=(fmt, k))
                    # The first h + 1 points read one value, the last h + 1 another.
                    self.assertEqual(len(set(got[fmt][:h + 1])), 1)
                    self.assertEqual(len(set(got[fmt][-h - 1:])), 1)
                # Every point changes, the ends too.
                for k in range(n):
                    self.assertGreater(max(abs(got[f][k] - raw[f][k]) for f in raw), 0.01, k)
        self.says("apertures of 2 and 3 points both give a plain mean of three points")
        self.says("with `SMOO` 4 on 51 points, points 1 and 2 read the mean of points 1 to 3,"
                  " points 50 and 51 that of 49 to 51")
        self.assertEqual(vna.SetEnhance("SMOO", 0), "OK")

    def test_an_integer_past_64_bits_is_read_and_quoted_as_a_double(self):
        big = 2 ** 64
        self.assertEqual(self.refused(lambda v: v.SetRef("S21", big), "Error"),
                         "k = 1.84467440737096E+19: not between -10 and 10 m (both excluded)")
        reason = self.refused(lambda v: v.SetEnhance("EFFD", big), "Error")
        self.assertEqual(reason, "k = 1.84467440737096E+19: EFFD takes a dielectric constant of"
                         " 1 to 50 (read as 1.84467440737096E+19); it is 1 now")
        self.says('`SetRef("S21", 2**64)`: `k = 1.84467440737096E+19: not between -10 and 10 m'
                  ' (both excluded)`')
        self.says('`SetEnhance("EFFD", 2**64)` gives `%s`' % reason)

    def test_the_package_pip_installs_finds_the_library_by_the_variable_or_the_path(self):
        if not BUILD_DIR:
            self.skipTest("VESK_BUILD_DIR not set")
        # The folder pip installs holds no library of its own.
        package = os.path.join(BUILD_DIR, "src", "automation", "package", "VeskControl2")
        self.assertEqual([n for n in os.listdir(package) if ".so" in n], [])
        self.says("Neither route brings the library along: the package then finds it through"
                  " `VESKCONTROL2_LIBRARY` or the system's library path")
        self.says("export VESKCONTROL2_LIBRARY=$PWD/build/default/src/automation/"
                  "libVeskControl2.so")
        self.assertTrue(os.path.exists(os.path.join(BUILD_DIR, "src", "automation",
                                                    "libVeskControl2.so")))
