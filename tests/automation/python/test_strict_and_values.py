"""What a script meets at the edges of strict mode and of the values it
passes: every answer the library gives a reason raises in strict mode, an
answer longer than the first buffer and a reason of any length included, a
truth value refuses NaN and the infinities, Measure's unchecked keywords and
CW mode, and the values that are neither a number nor a text."""

import decimal
import fractions
import math
import os
import pathlib
import re
import threading
import unittest

import VeskControl2
from VeskControl2 import _methods
from library_parameters import DEFAULT_POINTS, DEFAULT_START
from method_rows import rows_mismatch

from test_veskcontrol2 import OpenInstrument, PlainAndStrict, answer_prompt

_connect = VeskControl2.library.VeskControl2Sim_Connect
_NO_INSTRUMENT = "no instrument is open (FND first)"
_KEYWORDS = "S11, S21, S11+S21, S12, S22, ALL or RAW"


def _outcome(call, *args):
    """What a call gave: ("answer", value), ("FailureAnswer", answer,
    reason) or ("InterfaceRefused", number)."""
    try:
        return ("answer", call(*args))
    except VeskControl2.FailureAnswer as e:
        return ("FailureAnswer", e.answer, e.reason)
    except VeskControl2.InterfaceRefused as e:
        return ("InterfaceRefused", e.number)


class _Scripted(PlainAndStrict):
    def open_with_s21_cal(self):
        """The instrument open, a plan of 51 points and a response calibration
        (the thread's state outlives the tests before)."""
        vna = self.vna
        self.assertEqual(vna.FND(), 1234)
        self.addCleanup(lambda: _outcome(vna.CloseVNA))
        self.assertEqual(vna.SetFreqPlan(50, 60, 51, -5, 15000), "OK")
        vna.set_message_callback(answer_prompt)
        self.addCleanup(vna.set_message_callback, None)
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")


class StrictReasonsTest(_Scripted):
    """Every method, called as a script calls it, on a thread without an
    instrument: where the plain call leaves a reason, the strict one raises
    it; where it leaves none, the strict one answers the same."""

    # A method without a row in chosen_calls() is called with a value of
    # each argument's kind: its plain and strict answers compare all the same.
    _ANY_VALUE = {_methods.NUMBER: 0, _methods.INT16: 0, _methods.TEXT: "",
                  _methods.BOOL: False, _methods.VALUE: ""}

    def calls(self):
        """The chosen calls, then every other method but FND (which opens an
        instrument) with any values."""
        chosen = self.chosen_calls()
        named = {name for name, _ in chosen} | {"FND"}
        return chosen + [(m.name, tuple(self._ANY_VALUE[a.kind] for a in m.args))
                         for m in _methods.METHODS if m.name not in named]

    def chosen_calls(self):
        """The calls as a script makes them to do their work, in an order
        where each finds what it works on (SaveKit's file before SelectKit)."""
        kit = os.path.join(self.home, "port1.kit")
        cal = os.path.join(self.home, "saved.cal")
        zeros = (0,) * 9
        return [
            ("DLLVer", ()), ("CloseVNA", ()), ("InsDiag", ()),
            ("ResetErr", ()), ("SaveKit", (kit, 1)), ("SelectKit", (kit, 1)),
            ("SelectKit", ("?", 1)), ("SelectSigGen", ()), ("SetSigGen", ("CW", 1000, 0)),
            ("SetKit", ("K", "Male") + zeros + (1, False, "", False, "")),
            ("SelectCal", ("?",)), ("SetCWmode", (1000, 11, 0, 1)),
            ("SetFreqPlan", (50, 60, 51, -5, 15000)), ("SetTrig", ("Free",)),
            ("GetInfo", ("STAT",)), ("GetInfo", ("MODEL",)), ("GetInfo", ("HWSN",)),
            ("GetInfo", ("SN",)), ("GetInfo", ("AVERSET",)), ("GetInfo", ("ERRFLAG",)),
            ("GetInfo", ("CALTYPE",)), ("SetEnhance", ("AVER", 2)), ("SetEnhance", ("POWR", 0)),
            ("GetData", ("S21", "LOGMAG", 1)), ("SaveToMem", ("S21",)),
            ("GetMem", ("S21", "LOGMAG", 1)), ("FndPt", (1000, "S21", "LOGMAG", "PK")),
            ("AppMemMath", ("S21", "RESTORE")), ("Measure", ("S21",)), ("SaveCal", ("?",)),
            ("SaveCal", (cal,)), ("LoadCal", ("?",)), ("MeasCal", ("S21", "THRU")),
            ("AppCal", ("S21",)), ("SelectP1dB", ()), ("SelectAMPM", ()),
            # A plane other than the one measured with: "AUTO" after it has
            # nothing to fit, for the plain call and the strict one alike.
            ("SelectSaveMeas", ()), ("SetRef", ("S21", 0.01)), ("SetRef", ("S21", "AUTO")),
            ("DoP1dBCal", (0, 0, 1050)), ("DoP1dBMeas", ()), ("DoAMPMCal", (0, 0, 1050)),
            ("DoAMPMMeas", (0,)), ("SetRXQ", ()), ("SetSysZo", (50, False)),
            ("SetLimits", (1, "S21", 0, 7000, -30, -25)),
            ("ZConversion", (50, 75, 0, 0, 1, 0, 1, 0, 0, 0)),
            ("TestLimits", ("S21", 0, 0, "LOGMAG")), ("FNDSN", ("NOSUCH",)), ("InitVar", ()),
        ]

    def walk(self, plain, strict):
        """(raised, answered): the calls strict mode raised for and those it
        answered, each checked against the plain call's answer and reason."""
        raised, answered = {}, {}
        for name, args in self.calls():
            with self.subTest(method=name, args=args):
                answer = getattr(plain, name)(*args)
                reason = VeskControl2._refusal()
                got = _outcome(getattr(strict, name), *args)
                text = "" if answer is None else str(answer)
                if got[0] == "InterfaceRefused":
                    # A window method without a display (nothing shown).
                    self.assertEqual(got[1], -5)
                    raised[name, args] = got
                elif reason is not None or _methods.is_failure(name, text, args):
                    self.assertEqual(got, ("FailureAnswer", text, reason))
                    raised[name, args] = got
                else:
                    self.assertEqual(got, ("answer", answer))
                    answered[name, args] = answer
        return raised, answered

    def test_the_calls_cover_every_method(self):
        # Every chosen row calls a method of the table; a method needs none.
        mismatch = rows_mismatch({name for name, _ in self.chosen_calls()},
                                 "StrictReasonsTest.chosen_calls()"
                                 " (tests/automation/python/test_strict_and_values.py)")
        if mismatch:
            self.fail(mismatch)
        self.assertEqual({name for name, _ in self.calls()} | {"FND"},
                         {m.name for m in _methods.METHODS})

    def check_without_instrument(self, raised, answered):
        # What a silent instrument would answer is no reading.
        for call, answer in ((("GetInfo", ("STAT",)), "E"), (("GetInfo", ("MODEL",)), ""),
                             (("GetInfo", ("HWSN",)), "0"), (("SelectSigGen", ()), ""),
                             (("SelectP1dB", ()), ""), (("SelectAMPM", ()), ""),
                             (("Measure", ("S21",)), "Error"), (("SetRXQ", ()), "No Response")):
            with self.subTest(call=call):
                self.assertEqual(raised.get(call), ("FailureAnswer", answer, _NO_INSTRUMENT))
        self.assertEqual(raised[("FNDSN", ("NOSUCH",))][:2], ("FailureAnswer", "0"))
        # What needs no instrument still answers.
        for call in (("DLLVer", ()), ("GetInfo", ("AVERSET",)), ("SetSysZo", (50, False)),
                     ("ZConversion", (50, 75, 0, 0, 1, 0, 1, 0, 0, 0)), ("InitVar", ())):
            self.assertIn(call, answered)

    def test_after_close_every_reason_raises(self):
        self.open_with_s21_cal()
        self.assertEqual(self.vna.Measure("S21"), "OK")
        self.assertEqual(self.vna.SaveToMem("S21"), "OK")
        self.assertEqual(self.vna.CloseVNA(), "OK")
        raised, answered = self.walk(self.vna, self.strict)
        self.check_without_instrument(raised, answered)
        # The serial read last stays a reading.
        self.assertEqual(answered[("GetInfo", ("SN",))], "1234")

    def test_on_a_thread_that_never_opened_one_every_reason_raises(self):
        results = []

        def script():
            plain, strict = VeskControl2.VeskVNA_2(), VeskControl2.VeskVNA_2(strict=True)
            try:
                results.append(self.walk(plain, strict))
            finally:
                plain.close()
                strict.close()
        worker = threading.Thread(target=script, daemon=True)
        worker.start()
        worker.join(120)
        self.assertFalse(worker.is_alive(), "the script's thread did not end in 120 s")
        self.assertEqual(len(results), 1)
        self.check_without_instrument(*results[0])
        self.assertEqual(results[0][0][("GetInfo", ("SN",))],
                         ("FailureAnswer", "", _NO_INSTRUMENT))

    def test_fnd_that_opens_nothing_raises_in_strict_mode(self):
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            self.strict.FNDSN("NOSUCH")
        self.assertEqual(caught.exception.answer, "0")
        self.assertEqual(caught.exception.reason,
                         'SN = "NOSUCH": no instrument of this USB serial number could be opened'
                         ' (Open Failed)')
        self.assertEqual(self.vna.FNDSN("NOSUCH"), 0)
        self.assertEqual(self.strict.FND(), 1234)
        self.assertEqual(self.strict.CloseVNA(), "OK")


class LongAnswerTest(OpenInstrument):
    """The package's first buffer holds 65,536 bytes; an answer that needs
    more is fetched again, and its reason comes with it however it was
    fetched. A reason longer than the package's first buffer for it is read
    whole."""

    def reason(self, call, *args):
        try:
            call(*args)
        except VeskControl2.FailureAnswer as e:
            return e.answer, e.reason
        self.fail("%s%r raised no FailureAnswer" % (call.__name__, args))

    def test_an_answer_of_any_length_keeps_its_reason(self):
        vna, strict = self.vna, self.strict
        # 4097 points 1 MHz apart, "<Hz>,-200" each, joined by commas: 16
        # bytes a point less one, and a byte less for each point below 1 GHz.
        for below, length in ((16, 65535), (15, 65536), (14, 65537)):
            with self.subTest(length=length):
                self.assertEqual(vna.SetFreqPlan(1000 - below, 1, 4097, -5, 15000), "OK")
                answer = vna.GetData("S21", "LOGMAG", 0)
                self.assertEqual(len(answer), length)
                self.assertEqual(set(answer.split(",")[1::2]), {"-200"})
                reason = VeskControl2._refusal()
                self.assertTrue((reason or "").startswith("nothing measured "), reason)
                self.assertEqual(self.reason(strict.GetData, "S21", "LOGMAG", 0),
                                 (answer, reason))
                # A call that answers no failure leaves none, however long.
                self.assertEqual(vna.SetEnhance("AVER", 1), "OK")
                self.assertIsNone(VeskControl2._refusal())

    def test_a_reason_longer_than_the_first_buffer_is_read_whole(self):
        vna, strict = self.vna, self.strict
        self.assertEqual(vna.SetFreqPlan(50, 60, 51, -5, 15000), "OK")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        # A file whose save in place was cut short, four folders of 200 bytes
        # deep: LoadCal's reason names the copy of its text whole.
        folder = os.path.join(self.home, *["d" * 200] * 4)
        os.makedirs(folder)
        path = os.path.join(folder, "cut.cal")
        copy = path + ".before-save"
        self.assertEqual(vna.SaveCal(path), "OK")
        with open(path, "rb") as f:
            older = f.read()
        with open(copy, "wb") as f:
            f.write(older)
        with open(path, "wb") as f:
            f.write(older[:5] + b"\0" * 4000)
        # The mark a save in place gives the file and its copy.
        for name in (path, copy):
            os.setxattr(name, "user.vesk.before-save", b"0123456789abcdef")
        named = "; the text before the save is in " + copy
        self.assertEqual(vna.LoadCal(path), "Error")
        reason = VeskControl2._refusal()
        self.assertGreater(len(reason.encode()), 1024)
        self.assertTrue(reason.endswith(named), reason)
        self.assertEqual(self.reason(strict.LoadCal, path), ("Error", reason))


class TruthValueTest(_Scripted):
    """A truth value given NaN or an infinity is refused as a number given
    one is, and changes nothing."""

    NOT_FINITE = [float("nan"), float("inf"), float("-inf"), decimal.Decimal("NaN"),
                  decimal.Decimal("-Infinity")]

    def check_refused(self, values):
        vna = self.vna
        self.assertEqual(vna.FND(), 1234)
        self.addCleanup(lambda: _outcome(vna.CloseVNA))
        self.assertEqual(vna.SetSysZo(50, False), "OK")
        plain = (0,) * 9
        self.assertEqual(vna.SetKit("Kept", "Male", *plain, 1, False, "", False, ""), "OK")
        for value in values:
            shown = r"-?(NaN|Inf)"
            cases = [("SetSysZo", (75, value), "ExMatch"),
                     ("SetKit", ("New", "Male") + plain + (1, value, "", False, ""), "MData"),
                     ("SetKit", ("New", "Male") + plain + (1, False, "", value, ""), "TData")]
            for name, args, argument in cases:
                with self.subTest(value=repr(value), method=name, argument=argument):
                    self.assertEqual(getattr(vna, name)(*args), "Error")
                    self.assertRegex(VeskControl2._refusal(),
                                     r"^%s = %s: not a finite number \(Overflow\)$"
                                     % (argument, shown))
                    with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                        getattr(self.strict, name)(*args)
                    self.assertRegex(caught.exception.reason, "^%s = %s: not a finite number"
                                     % (argument, shown))
                    # Nothing changed: no external match, the old kit.
                    self.assertEqual((vna.GetInfo("SYSZO"), vna.GetInfo("EXMATCH")),
                                     ("50", "0"))
                    self.assertEqual(vna.GetInfo("CALKIT1"), "Kept")

    def test_nan_and_the_infinities_are_refused(self):
        self.check_refused(self.NOT_FINITE)
        # A finite number is a truth value still: non-zero is true.
        for value, match in ((0.5, "1"), (decimal.Decimal(0), "0"), (fractions.Fraction(1, 3), "1"),
                             (-1, "1"), ("True", "1"), ("false", "0")):
            with self.subTest(value=value):
                self.assertEqual(self.vna.SetSysZo(75, value), "OK")
                self.assertEqual(self.vna.GetInfo("EXMATCH"), match)
                self.assertEqual(self.vna.SetSysZo(50, False), "OK")

    def test_numpy_nan_and_infinities_are_refused(self):
        try:
            import numpy
        except ImportError:
            self.skipTest("numpy is not installed: its scalars are not tried")
        self.check_refused([numpy.float64("nan"), numpy.float32("inf"), numpy.float16("-inf"),
                            numpy.longdouble("nan")])


class MeasureAndCWModeTest(_Scripted):
    def test_an_unknown_measure_keyword_measures_and_strict_mode_refuses_it(self):
        help_text = " ".join(VeskControl2.VeskVNA_2.Measure.__doc__.split())
        self.assertIn("Any other text is not checked", help_text)
        self.assertIn("strict mode raises ValueError", help_text)
        self.open_with_s21_cal()
        vna, strict = self.vna, self.strict

        def level():
            return float(vna.GetData("S21", "LOGMAG", 26).split(",")[1])
        for keyword in ("XYZ", "", "S-21", " S21", "S21 ", "s21x"):
            with self.subTest(keyword=keyword):
                # Refused before anything is measured: the pad is not seen.
                _connect("thru")
                self.assertEqual(vna.Measure("S21"), "OK")
                _connect("attenuator:20")
                with self.assertRaises(ValueError) as caught:
                    strict.Measure(keyword)
                self.assertEqual(str(caught.exception),
                                 "Measure() argument 1 (para) is %r; strict mode takes %s (any"
                                 " case)" % (keyword, _KEYWORDS))
                self.assertAlmostEqual(level(), 0, delta=0.5)
                # Without strict mode it measures in the calibration's mode.
                self.assertEqual(vna.Measure(keyword), "OK")
                self.assertIsNone(VeskControl2._refusal())
                self.assertAlmostEqual(level(), -20, delta=0.5)
        # The seven, in any case, pass in strict mode.
        for keyword in ("S21", "s21", "RAW"):
            with self.subTest(keyword=keyword):
                self.assertEqual(strict.Measure(keyword), "OK")
        for keyword in ("S11", "all", "S22"):
            with self.subTest(keyword=keyword):
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    strict.Measure(keyword)
                self.assertEqual(caught.exception.answer, "No valid cal")

    def test_a_plan_set_in_cw_mode_leaves_cw_mode_on_and_strict_mode_says_so(self):
        self.open_with_s21_cal()
        vna, strict = self.vna, self.strict
        stays = ("the plan is set, but CW mode stays on (FND, InitVar or a calibration file saved"
                 " without it ends it): the instrument sweeps 50 to 3050 MHz, 51 points in steps"
                 " of 60 MHz, one dwell time after another, each corrected and read at its own"
                 " frequency, x in Hz")
        swept = os.path.join(self.home, "swept.cal")
        self.assertEqual(vna.SaveCal(swept), "OK")
        for leave, args in (("FND", ()), ("InitVar", ()), ("LoadCal", (swept,)),
                            ("SelectCal", (swept,))):
            with self.subTest(leave=leave):
                self.assertEqual(vna.SetCWmode(1000, 51, 0, 1), "OK")
                self.assertEqual(vna.SetFreqPlan(50, 60, 51, -5, 15000), "OK")
                self.assertEqual(VeskControl2._refusal(), stays)
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    strict.SetFreqPlan(50, 60, 51, -5, 15000)
                self.assertEqual((caught.exception.answer, caught.exception.reason),
                                 ("OK", stays))
                self.assertEqual(vna.GetInfo("CWMODE"), "True")
                # The points swept, each read at its frequency.
                self.assertEqual(vna.GetData("S21", "REAL", 2).split(",")[0], "110000000")
                # The ways out the guide names.
                self.assertEqual(_outcome(getattr(vna, leave), *args)[0], "answer")
                self.assertEqual(vna.GetInfo("CWMODE"), "False")
                self.assertEqual(strict.SetFreqPlan(50, 60, 51, -5, 15000), "OK")
                self.assertEqual(vna.GetData("S21", "REAL", 2).split(",")[0], "110000000")

    def test_group_delay_reads_0_in_cw_mode(self):
        self.open_with_s21_cal()
        vna = self.vna
        # A line's delay gives a phase slope across a swept plan ...
        _connect("line:100")
        self.assertEqual(vna.Measure("S21"), "OK")
        _, delay = vna.trace("S21", "GD")
        self.assertGreater(delay[25], 30e-12)
        # ... none at one frequency: the noise over the upload's 10 Hz step
        # is no delay.
        self.assertEqual(vna.SetCWmode(1000, 51, 0, 1), "OK")
        self.assertEqual(vna.GetInfo("CALTYPE"), "S21")
        self.assertEqual(vna.Measure("S21"), "OK")
        self.assertEqual(vna.SaveToMem("S21"), "OK")
        for memory in (False, True):
            with self.subTest(memory=memory):
                x, delay = vna.trace("S21", "GD", memory)
                self.assertEqual(list(delay), [0.0] * 51)
        self.assertEqual(vna.GetData("S21", "GD", 2), "0.001,0")
        self.assertEqual(vna.FND(), 1234)


class ValueKindsTest(_Scripted):
    """A value that is neither a number nor a text is refused with TypeError
    naming the argument, before anything runs; Fractions and Decimals are
    numbers."""

    class NoText:
        """A path object whose __fspath__ gives no text."""

        def __fspath__(self):
            return 5

    # method, arguments before the value, its position and name, arguments after
    ARGUMENTS = [
        ("SetFreqPlan", (), 1, "Fstart", (1, 101, 0, 1000)),   # number
        ("GetData", ("S21", "LOGMAG"), 3, "Pnt", ()),         # whole number
        ("SetSysZo", (75,), 2, "ExMatch", ()),                 # truth value
        ("SetEnhance", ("SMOO",), 2, "k", ()),                 # text or number
    ]

    def refused(self, values, takes_file_names=()):
        for value in values:
            for name, before, position, argument, after in self.ARGUMENTS:
                if name in takes_file_names:
                    continue
                with self.subTest(method=name, value=repr(value)):
                    for vna in (self.vna, self.strict):
                        with self.assertRaisesRegex(
                                TypeError, r"^%s\(\) argument %d \(%s\) is .*, of type %s; give a "
                                % (name, position, argument, type(value).__name__)):
                            getattr(vna, name)(*before, value, *after)
        # Nothing ran: the plan is still the default one.
        self.assertTrue(self.vna.GetInfo("FREQPLAN").startswith(DEFAULT_START + ","))
        self.assertEqual(self.vna.GetInfo("EXMATCH"), "0")

    def test_a_value_that_is_no_number_is_a_type_error(self):
        self.assertEqual(self.vna.InitVar(), "OK")
        self.refused([[1000], (1000,), {1000: 1}, object(), memoryview(b"1000"),
                      bytearray(b"1000"), 1000 + 0j])
        # A file name is no number's text; SetEnhance's k takes one (DEM1).
        self.refused([b"1000", pathlib.PurePosixPath("1000"), self.NoText()],
                     takes_file_names=("SetEnhance",))

    def test_an_array_is_no_number(self):
        try:
            import numpy
        except ImportError:
            self.skipTest("numpy is not installed: its arrays are not tried")
        self.assertEqual(self.vna.InitVar(), "OK")
        self.refused([numpy.array([1000.0]), numpy.array(1000.0), numpy.arange(3)])
        # Its truth values are memory's too.
        self.assertEqual(len(self.vna.trace("S21", "LOGMAG", numpy.bool_(False))[0]),
                         DEFAULT_POINTS)

    def test_a_path_object_that_gives_no_text_is_named(self):
        for name, args, position, argument in (("SaveCal", (), 1, "FileName"),
                                               ("SelectKit", (), 1, "FileName"),
                                               ("SetEnhance", ("DEM1",), 2, "k")):
            with self.subTest(method=name):
                with self.assertRaisesRegex(
                        TypeError, r"^%s\(\) argument %d \(%s\) is .*NoText.*: expected "
                                   r"NoText.__fspath__\(\) to return str or bytes, not int$"
                        % (name, position, argument)):
                    getattr(self.vna, name)(*args, self.NoText(), *((1,) if name == "SelectKit"
                                                                     else ()))

    def test_fractions_and_decimals_are_numbers(self):
        vna = self.vna
        self.assertEqual(vna.FND(), 1234)
        self.addCleanup(lambda: _outcome(vna.CloseVNA))
        F, D = fractions.Fraction, decimal.Decimal
        self.assertEqual(vna.SetFreqPlan(F(2001, 2), D("0.5"), D(101), F(0), D("1E+3")), "OK")
        self.assertEqual(vna.GetInfo("FREQPLAN"), "1000500000,1050500000,500000,101,0")
        # A whole number's half goes to even, as a float's does.
        for pnt, x in ((F(3, 2), "1001000000"), (D("3.5"), "1002000000"), (F(101), "1050500000")):
            with self.subTest(Pnt=pnt):
                self.assertEqual(vna.GetData("S21", "REAL", pnt).split(",")[0], x)
        # Beyond a double: error 6 naming the argument, as an int's.
        for value in (F(10 ** 400), D("1e400"), -D("1e400")):
            with self.subTest(value=value):
                with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
                    vna.SetFreqPlan(1000, value, 101, 0, 1000)
                self.assertEqual((caught.exception.number, caught.exception.argument),
                                 (6, "Fstep"))
        # Not finite: refused as a float's NaN is, a signalling one too.
        for value in (D("NaN"), D("sNaN"), D("-Infinity")):
            with self.subTest(value=value):
                self.assertEqual(vna.SetFreqPlan(1000, value, 101, 0, 1000),
                                 "Error (invalid value)")
                self.assertRegex(VeskControl2._refusal(),
                                 r"^Fstep = -?(NaN|Inf): not a finite number$")
        self.assertEqual(vna.GetInfo("FREQPLAN"), "1000500000,1050500000,500000,101,0")

    def test_trace_memory_takes_a_truth_value_alone(self):
        self.assertEqual(self.vna.InitVar(), "OK")
        for memory in ("no", "False", 0, 1, None, [True]):
            for name, args, position in (("trace", ("S21", "LOGMAG"), 3),
                                         ("sparameter", ("S21",), 2)):
                with self.subTest(method=name, memory=memory):
                    with self.assertRaisesRegex(TypeError, r"^%s\(\) argument %d \(memory\) is "
                                                r"%s; give True or False$"
                                                % (name, position, re.escape(repr(memory)))):
                        getattr(self.vna, name)(*args, memory=memory)
        for memory in (False, True):
            self.assertEqual(len(self.vna.trace("S21", "LOGMAG", memory=memory)[0]),
                             DEFAULT_POINTS)


if __name__ == "__main__":
    unittest.main()
