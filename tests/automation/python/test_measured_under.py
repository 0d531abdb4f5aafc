"""A read answers only what was measured under the settings in force: a CW
plan under a calibration is corrected at its own frequency (anywhere in the
calibration's span, ends included, with any number of points) and saved in
a file that loads again, a limit test of no point passes saying so, an unknown thru's length that
picks other roots than the estimate is asked again, a trace
or a memory measured under another plan, level, plane, impedance,
embedding or calibration is read with the reason naming it, and a memory
store, memory maths, a limit test and "AUTO" with nothing measured under
the settings in force answer "Error" with their reason; strict mode raises
on each. A reset leaves nothing counted as measured, an input box given
the answer it refused again ends the call, and the texts say what is done.
Each through the package's own calls on the virtual instrument."""

import math
import os
import threading
import unittest

import VeskControl2

from library_parameters import DEFAULT_POINTS, DEFAULT_START, DEFAULT_STEP, DEFAULT_STOP
from test_veskcontrol2 import last_error_description
from test_what_is_measured import _Instrument

# The default plan as GetInfo("FREQPLAN") answers it.
_DEFAULT_PLAN = ",".join((DEFAULT_START, DEFAULT_STOP, DEFAULT_STEP, str(DEFAULT_POINTS), "0"))

_connect = VeskControl2.library.VeskControl2Sim_Connect
_SOLT = ("LOAD", "SHORT", "OPEN", "THRU")
_OTHER = "S21 was measured under other settings than those in force: "
_SINCE_CAL = "nothing measured since the calibration was applied or loaded: Measure first"
_DIELECTRIC = "Enter your unknown through appx. effective dielectric constant:"
_LINE_PS = 100  # the line the tests measure: 100 ps, so -36 degrees a GHz


def line_phase(mhz):
    """The phase of the 100 ps line at a frequency, degrees within +-180."""
    return math.remainder(-360.0 * mhz * 1e6 * _LINE_PS * 1e-12, 360.0)


class _Measured(_Instrument):
    def values(self, para, fmt, point=0):
        """The values of GetData's answer (every point for point 0)."""
        fields = self.vna.GetData(para, fmt, point).split(",")
        return [float(v) for v in fields[1::2]]

    def response_on(self, plan=(1000, 10, 101, -5, 15000)):
        """A response calibration on 1000 to 2000 MHz, the line measured."""
        self.calibrate("S21", ("THRU",), plan=plan)
        _connect("line:%d" % _LINE_PS)
        self.assertEqual(self.vna.Measure("S21"), "OK")


class CWUnderSweptCalibrationTest(_Measured):
    def test_each_cw_point_is_corrected_with_the_terms_at_its_frequency(self):
        vna, strict = self.vna, self.strict
        self.calibrate("ALL", _SOLT, plan=(1000, 10, 101, -5, 15000))
        # On the calibration's points, between them, and at both ends, with
        # any number of points: at 2000 MHz they run past the span's end,
        # 10 Hz apart, and take the terms of that end.
        for mhz, points in ((1000, 11), (1234.5, 11), (1500, 11), (1999.9999, 11), (2000, 2),
                            (2000, 1001)):
            with self.subTest(mhz=mhz, points=points):
                self.assertEqual(strict.SetCWmode(mhz, points, -5, 2), "OK")
                _connect("line:%d" % _LINE_PS)
                self.assertEqual(vna.Measure("ALL"), "OK")
                gains = self.values("S21", "LOGMAG")
                self.assertEqual(len(gains), points)
                for gain in gains:
                    self.assertAlmostEqual(gain, 0, delta=0.1)
                for phase in self.values("S21", "PHASE"):
                    self.assertAlmostEqual(math.remainder(phase - line_phase(mhz), 360), 0,
                                           delta=1.5)
                for match in self.values("S11", "LOGMAG"):
                    self.assertLess(match, -35)
                self.assertIsNone(self.reason(strict.GetData, "S21", "PHASE", 0))

    def test_a_cw_plan_with_more_points_than_a_calibration_made_on_cw(self):
        vna, strict = self.vna, self.strict
        cal = os.path.join(self.home, "cw.cal")
        self.assertEqual(vna.SetCWmode(1000, 11, -5, 1), "OK")
        for std in _SOLT:
            self.assertEqual(vna.MeasCal("ALL", std), "OK")
        self.assertEqual(vna.AppCal("ALL"), "OK")
        # Points 12 to 101 lie past the calibration's last, 1000.0001 MHz,
        # and take its terms.
        self.assertEqual(strict.SetCWmode(1000, 101, -5, 1), "OK")
        self.assertEqual(vna.GetInfo("INTERPOL"), "Yes")
        for loaded in (False, True):
            with self.subTest(loaded=loaded):
                if loaded:
                    self.assertEqual(vna.SaveCal(cal), "OK")
                    self.assertEqual(vna.InitVar(), "OK")
                    self.assertEqual(strict.LoadCal(cal), "OK")
                    self.assertEqual(vna.GetInfo("FREQPLAN"), "1000000000,101,-5,1")
                _connect("line:%d" % _LINE_PS)
                self.assertEqual(vna.Measure("ALL"), "OK")
                for gain in self.values("S21", "LOGMAG"):
                    self.assertAlmostEqual(gain, 0, delta=0.1)
                for phase in self.values("S21", "PHASE"):
                    self.assertAlmostEqual(math.remainder(phase - line_phase(1000), 360), 0,
                                           delta=1.5)
                for match in self.values("S11", "LOGMAG") + self.values("S22", "LOGMAG"):
                    self.assertLess(match, -35)

    def test_a_cw_frequency_outside_the_calibrations_span_is_refused(self):
        vna, strict = self.vna, self.strict
        self.calibrate("S21", ("THRU",), plan=(1000, 10, 101, -5, 15000))
        plan = vna.GetInfo("FREQPLAN")
        for mhz in (999, 999.99999, 2000.00001, 2001, 3000):
            with self.subTest(mhz=mhz):
                self.assertEqual(vna.SetCWmode(mhz, 11, -5, 2), "Invalid Frq parameter")
                self.assertEqual(
                    self.reason(strict.SetCWmode, mhz, 11, -5, 2),
                    "f = %s: outside the span the calibration in force was made on, 1000 to"
                    " 2000 MHz, so its points could not be corrected (a calibration that spans"
                    " it, or InitVar to end this one, first); the plan is as it was" % mhz)
                self.assertEqual(vna.GetInfo("FREQPLAN"), plan)
        # Its ends are in it, with any number of points.
        for mhz, points in ((1000, 10001), (2000, 2), (2000, 10001)):
            with self.subTest(mhz=mhz, points=points):
                self.assertEqual(strict.SetCWmode(mhz, points, -5, 2), "OK")
        # Without a calibration any CW frequency is taken.
        self.assertEqual(vna.InitVar(), "OK")
        self.assertEqual(vna.SetCWmode(3000, 11, -5, 2), "OK")

    def test_auto_on_a_cw_plan_is_an_error_and_stores_nothing(self):
        vna, strict = self.vna, self.strict
        self.calibrate("S21", ("THRU",), plan=(1000, 10, 101, -5, 15000))
        self.assertEqual(vna.SetCWmode(1500, 11, -5, 2), "OK")
        _connect("line:%d" % _LINE_PS)
        self.assertEqual(vna.Measure("S21"), "OK")
        self.assertEqual(vna.SetRef("S21", "AUTO"), "Error")
        self.assertTrue(self.reason(strict.SetRef, "S21", "AUTO").startswith(
            "CW mode: every point is at one frequency, so AUTO has no phase slope to fit"))
        self.assertEqual(vna.SetRef("S21", "?"), "0")


class OtherSettingsTest(_Measured):
    def changes(self):
        """(name, the change, the phrase the reason names, the change undone)."""
        vna = self.vna
        return (
            ("level by SetFreqPlan", lambda: vna.SetFreqPlan(1000, 10, 101, 5, 15000),
             "the port-1 level (-5 dBm then; 5 dBm now)",
             lambda: vna.SetFreqPlan(1000, 10, 101, -5, 15000)),
            ("level by POWR", lambda: vna.SetEnhance("POWR", 0),
             "the port-1 level (-5 dBm then; 0 dBm now)", lambda: vna.SetEnhance("POWR", -5)),
            ("reference plane", lambda: vna.SetRef("S21", 0.01),
             "the S21 reference plane (0 m then; 0.01 m now)", lambda: vna.SetRef("S21", 0)),
            ("external match", lambda: vna.SetSysZo(75, True),
             "the system impedance (50 ohm then; 75 ohm by an external match now)",
             lambda: vna.SetSysZo(50, False)),
            ("embedding", lambda: vna.SetEnhance("APPLYDEM", "ON"),
             "the embedding networks (off then; on now)",
             lambda: vna.SetEnhance("APPLYDEM", "OFF")),
        )

    def test_a_read_after_a_new_setting_names_it_until_the_next_measure(self):
        vna, strict = self.vna, self.strict
        # A segment over every point, so the limit test has points to test.
        self.assertEqual(vna.SetLimits(1, "S21", 0, 6000, -400, 400), "OK")
        for name, change, phrase, undo in self.changes():
            with self.subTest(name):
                self.response_on()
                self.assertEqual(vna.SaveToMem("S21"), "OK")
                self.assertIn(change(), ("OK", "0"))
                reason = _OTHER + phrase + ": Measure again (the values read are of that" \
                    " measurement)"
                for call, args in ((strict.GetData, ("S21", "LOGMAG", 2)),
                                   (strict.GetData, ("S21", "PHASE", 0)),
                                   (strict.trace, ("S21", "PHASE")),
                                   (strict.sparameter, ("S21",)),
                                   (strict.FndPt, (1500, "S21", "LOGMAG", "PK"))):
                    self.assertEqual(self.reason(call, *args), reason, (call.__name__, args))
                # The values stand in plain mode.
                self.assertEqual(len(self.values("S21", "LOGMAG")), 101)
                self.assertEqual(vna.TestLimits("S21", 0, 0, "LOGMAG"), "Error")
                self.assertEqual(self.reason(strict.TestLimits, "S21", 0, 0, "LOGMAG"),
                                 reason + "; nothing was tested")
                # "AUTO" would add the slope of a sweep taken so.
                self.assertEqual(vna.SetRef("S21", "AUTO"), "Error")
                self.assertEqual(self.reason(strict.SetRef, "S21", "AUTO"),
                                 "nothing to fit: " + _OTHER + phrase
                                 + ": Measure first, with them in force")
                self.assertEqual(self.reason(strict.GetMem, "S21", "LOGMAG", 2),
                                 "the S21 memory was stored under other settings than those in"
                                 " force: " + phrase + ": SaveToMem again (the values read are"
                                 " those of that trace, point by point)")
                self.assertEqual(vna.AppMemMath("S21", "/"), "Error")
                self.assertEqual(vna.SaveToMem("S21"), "Error")
                # Undone, the measurement is of the settings in force again.
                self.assertIn(undo(), ("OK", "0"))
                self.assertIsNone(self.reason(strict.GetData, "S21", "LOGMAG", 2))
                self.assertIsNone(self.reason(strict.GetMem, "S21", "LOGMAG", 2))
                # A Measure under the new setting is read without a reason.
                self.assertIn(change(), ("OK", "0"))
                self.assertEqual(vna.Measure("S21"), "OK")
                self.assertIsNone(self.reason(strict.GetData, "S21", "LOGMAG", 2))
                self.assertIsNone(self.reason(strict.TestLimits, "S21", 0, 0, "LOGMAG"))
                self.assertEqual(vna.InitVar(), "OK")

    def test_a_conversion_of_the_traces_in_place_leaves_the_memory_named(self):
        vna, strict = self.vna, self.strict
        self.response_on()
        self.assertEqual(vna.SaveToMem("S21"), "OK")
        # The corrected traces are converted to 75 ohm as a Measure would
        # leave them; the memory is not.
        self.assertEqual(vna.SetSysZo(75, False), "OK")
        self.assertIsNone(self.reason(strict.GetData, "S21", "LOGMAG", 2))
        self.assertEqual(self.reason(strict.GetMem, "S21", "LOGMAG", 2),
                         "the S21 memory was stored under other settings than those in force:"
                         " the system impedance (50 ohm then; 75 ohm now): SaveToMem again (the"
                         " values read are those of that trace, point by point)")
        self.assertEqual(vna.AppMemMath("S21", "-"), "Error")
        self.assertEqual(vna.SetSysZo(50, False), "OK")
        self.assertIsNone(self.reason(strict.GetData, "S21", "LOGMAG", 2))
        self.assertEqual(vna.AppMemMath("S21", "-"), "OK")

    def test_traces_converted_again_read_as_a_measure_under_the_new_impedance(self):
        vna, strict = self.vna, self.strict
        # (name, calibration, impedances set before the Measure, impedances
        # set after it, the last of which the reads are under).
        rows = (
            ("response, 75 then 100 ohm", "S21", ((75, False),), ((100, False),)),
            ("enhanced response, 100 then 75 ohm", "S11+S21", ((100, False),), ((75, False),)),
            ("full, 75 then 100 ohm", "ALL", ((75, False),), ((100, False),)),
            ("an external match converted and back", "ALL", ((75, True),),
             ((75, False), (75, True))),
        )
        for name, caltype, before, after in rows:
            with self.subTest(name):
                self.calibrate(caltype, {"S21": ("THRU",), "S11+S21": _SOLT, "ALL": _SOLT}[caltype],
                               plan=(1000, 10, 21, -5, 15000))
                measured = ("S21",) if caltype == "S21" else ("S11", "S21")
                for zo, external in before:
                    self.assertEqual(vna.SetSysZo(zo, external), "OK")
                _connect("line:350")
                self.assertEqual(vna.Measure(caltype), "OK")
                for zo, external in after:
                    self.assertEqual(vna.SetSysZo(zo, external), "OK")
                read = {p: strict.sparameter(p)[1] for p in measured}
                self.assertEqual(vna.Measure(caltype), "OK")
                for p in measured:
                    fresh = strict.sparameter(p)[1]
                    worst = max(abs(a - b) for a, b in zip(read[p], fresh))
                    self.assertLess(worst, 2e-3, p)
                self.assertEqual(vna.SetSysZo(50, False), "OK")
                self.assertEqual(vna.InitVar(), "OK")

    def test_a_conversion_leaves_a_combination_as_made_and_converts_its_trace(self):
        vna, strict = self.vna, self.strict
        held = ('S21 holds its measured trace divided by its memory (AppMemMath("S21", "/"))'
                " at 50 ohm; the traces were converted to %s ohm since (SetSysZo): RESTORE or"
                " Measure again (the values read are of that combination)")
        # (name, impedances set after the combination, the one the traces
        # are converted to then, None where that is 50 ohm again).
        rows = (("to 75 ohm", ((75, False),), "75"),
                ("to 100 ohm and back", ((100, False), (50, False)), None))
        for name, impedances, converted in rows:
            with self.subTest(name):
                self.calibrate("ALL", _SOLT, plan=(1000, 10, 21, -5, 15000))
                _connect("line:350")
                self.assertEqual(vna.Measure("ALL"), "OK")
                self.assertEqual(vna.SaveToMem("S21"), "OK")
                _connect("attenuator:6")
                self.assertEqual(vna.Measure("ALL"), "OK")
                self.assertEqual(vna.AppMemMath("S21", "/"), "OK")
                combined = strict.sparameter("S21")[1]
                for zo, external in impedances:
                    self.assertEqual(vna.SetSysZo(zo, external), "OK")
                why = None if converted is None else held % converted
                self.assertEqual(self.reason(strict.GetData, "S21", "LOGMAG", 2), why)
                self.assertEqual(list(vna.sparameter("S21")[1]), list(combined))
                # S11 converted with the measured S21, and RESTORE puts
                # that back converted: both what a Measure now gives.
                self.assertIsNone(self.reason(strict.GetData, "S11", "LOGMAG", 2))
                self.assertEqual(vna.AppMemMath("S21", "RESTORE"), "OK")
                read = {p: strict.sparameter(p)[1] for p in ("S11", "S21")}
                self.assertEqual(vna.Measure("ALL"), "OK")
                for p in ("S11", "S21"):
                    fresh = strict.sparameter(p)[1]
                    worst = max(abs(a - b) for a, b in zip(read[p], fresh))
                    self.assertLess(worst, 2e-3, p)
                self.assertEqual(vna.SetSysZo(50, False), "OK")
                self.assertEqual(vna.InitVar(), "OK")

    def test_a_conversion_under_two_combinations_converts_the_measured_trace(self):
        vna, strict = self.vna, self.strict
        self.calibrate("ALL", _SOLT, plan=(1000, 10, 21, -5, 15000))
        _connect("attenuator:6")
        self.assertEqual(vna.Measure("ALL"), "OK")
        self.assertEqual(vna.SaveToMem("S21"), "OK")
        for _ in range(2):
            self.assertEqual(vna.AppMemMath("S21", "+"), "OK")
        combined = vna.sparameter("S21")[1]
        self.assertEqual(vna.SetSysZo(75, False), "OK")
        # The combination stays as made, read with its reason; S11 is
        # converted with the S21 measured, as a Measure at 75 ohm gives it.
        self.assertEqual(list(vna.sparameter("S21")[1]), list(combined))
        self.assertTrue(self.reason(strict.GetData, "S21", "LOGMAG", 2).startswith(
            'S21 holds its measured trace plus its memory, then plus it (AppMemMath("S21", "+"),'
            ' then "+") at 50 ohm; the traces were converted to 75 ohm since (SetSysZo)'))
        s11 = strict.sparameter("S11")[1]
        # RESTORE puts back the first combination, as made at 50 ohm.
        self.assertEqual(vna.AppMemMath("S21", "RESTORE"), "OK")
        self.assertTrue(self.reason(strict.GetData, "S21", "LOGMAG", 2).startswith(
            'S21 holds its measured trace plus its memory (AppMemMath("S21", "+")) at 50 ohm'))
        self.assertEqual(vna.Measure("ALL"), "OK")
        fresh = strict.sparameter("S11")[1]
        self.assertLess(max(abs(a - b) for a, b in zip(s11, fresh)), 2e-3)
        self.assertEqual(vna.SetSysZo(50, False), "OK")

    def test_auto_twice_does_not_add_the_slope_again(self):
        vna, strict = self.vna, self.strict
        self.response_on()
        plane = float(vna.SetRef("S21", "AUTO"))
        self.assertAlmostEqual(plane, 0.02998, delta=0.001)
        self.assertEqual(vna.SetRef("S21", "AUTO"), "Error")
        self.assertTrue(self.reason(strict.SetRef, "S21", "AUTO").startswith(
            "nothing to fit: " + _OTHER + "the S21 reference plane (0 m then; "))
        self.assertAlmostEqual(float(vna.SetRef("S21", "?")), plane, delta=1e-6)
        # Measured with the plane, the slope left is about 0.
        self.assertEqual(vna.Measure("S21"), "OK")
        self.assertAlmostEqual(float(vna.SetRef("S21", "AUTO")), plane, delta=0.001)


class MemoryTest(_Measured):
    def test_a_memory_of_another_plan_is_read_with_its_reason_and_not_combined(self):
        vna, strict = self.vna, self.strict
        self.response_on()
        self.assertEqual(vna.SaveToMem("S21"), "OK")
        self.assertEqual(vna.SetFreqPlan(1500, 5, 101, -5, 15000), "OK")
        self.assertEqual(vna.Measure("S21"), "OK")
        before = vna.GetData("S21", "PHASE", 0)
        memory_reason = (
            "the S21 memory was stored under other settings than those in force: the plan"
            " (1000 to 2000 MHz, 101 points then; 1500 to 2000 MHz, 101 points now)")
        for call, args in ((strict.GetMem, ("S21", "PHASE", 11)),
                           (strict.trace, ("S21", "PHASE", True)),
                           (strict.sparameter, ("S21", True))):
            with self.subTest(call=call.__name__):
                self.assertTrue(self.reason(call, *args).startswith(memory_reason))
        for func in ("/", "+", "-"):
            with self.subTest(func=func):
                self.assertEqual(vna.AppMemMath("S21", func), "Error")
                self.assertEqual(self.reason(strict.AppMemMath, "S21", func),
                                 "nothing was combined: " + memory_reason)
                self.assertEqual(vna.GetData("S21", "PHASE", 0), before)
        # Stored on the plan in force, the line reads 0 degrees against itself.
        self.assertEqual(vna.SaveToMem("S21"), "OK")
        self.assertIsNone(self.reason(strict.GetMem, "S21", "PHASE", 11))
        self.assertEqual(vna.AppMemMath("S21", "/"), "OK")
        for phase in self.values("S21", "PHASE"):
            self.assertAlmostEqual(phase, 0, delta=0.5)

    def test_a_memory_of_nothing_is_refused(self):
        vna, strict = self.vna, self.strict
        self.calibrate("S21", ("THRU",), plan=(1000, 10, 101, -5, 15000))
        for para, why in (("S21", _SINCE_CAL),
                          ("S11", "S11 is not measured by the calibration in force (S21)")):
            with self.subTest(para=para):
                self.assertEqual(vna.SaveToMem(para), "Error")
                self.assertTrue(self.reason(strict.SaveToMem, para)
                                .startswith("nothing was stored: " + why))
                # Nothing was stored: memory maths still has no memory.
                self.assertEqual(vna.AppMemMath(para, "/"), "No Memory")


class MemoryOfEachParameterTest(_Measured):
    def test_a_parameter_never_stored_has_no_memory_to_read_or_combine(self):
        vna, strict = self.vna, self.strict
        self.calibrate("ALL", _SOLT, plan=(1000, 10, 101, -5, 15000))
        _connect("thru")
        self.assertEqual(vna.Measure("ALL"), "OK")
        self.assertEqual(vna.SaveToMem("S11"), "OK")
        empty = ('no S21 trace is stored in memory (SaveToMem("S21") first; the store of'
                 ' another parameter leaves it empty)')
        self.assertEqual(vna.GetMem("S21", "LOGMAG", 2), "1010000000,-200")
        for call, args in ((strict.GetMem, ("S21", "LOGMAG", 2)),
                           (strict.trace, ("S21", "LOGMAG", True)),
                           (strict.sparameter, ("S21", True))):
            self.assertEqual(self.reason(call, *args),
                             empty + ": the values read are not of a stored trace (an empty"
                             " memory reads -200 dB)", call.__name__)
        self.assertIsNone(self.reason(strict.GetMem, "S11", "LOGMAG", 2))
        # Nothing is divided by the empty memory: the thru stays as measured,
        # and a limit it breaks is reported.
        before = vna.GetData("S21", "LOGMAG", 0)
        for func in ("/", "+", "-"):
            self.assertEqual(vna.AppMemMath("S21", func), "Error")
            self.assertEqual(self.reason(strict.AppMemMath, "S21", func),
                             "nothing was combined: " + empty)
        self.assertEqual(vna.GetData("S21", "LOGMAG", 0), before)
        self.assertEqual(vna.SetLimits(1, "S21", 0, 6000, -400, -10), "OK")
        self.assertIn("MaxLimit =-10", vna.TestLimits("S21", 0, 0, "LOGMAG"))

    def test_a_second_combination_applies_the_memory_again_and_is_named(self):
        vna, strict = self.vna, self.strict
        self.response_on()
        measured = self.values("S21", "REAL")
        self.assertEqual(vna.SaveToMem("S21"), "OK")
        # Nothing combined yet: RESTORE leaves the trace as measured.
        self.assertEqual(vna.AppMemMath("S21", "RESTORE"), "OK")
        self.assertEqual(self.values("S21", "REAL"), measured)
        # "+" then "+": the trace plus two memories, each step "OK"; the
        # second, and every read until RESTORE, names what the trace holds.
        self.assertEqual(vna.AppMemMath("S21", "+"), "OK")
        self.assertIsNone(vna.last_reason())
        self.assertIsNone(self.reason(strict.GetData, "S21", "REAL", 0))
        twice = ('S21 holds its measured trace plus its memory, then plus it (AppMemMath("S21",'
                 ' "+"), then "+"): its memory is applied 2 times (RESTORE undoes the last; the'
                 ' values read are of that combination)')
        self.assertEqual(vna.AppMemMath("S21", "+"), "OK")
        self.assertEqual(vna.last_reason(), twice)
        for got, want in zip(self.values("S21", "REAL"), measured):
            self.assertAlmostEqual(got, 3 * want, delta=1e-9)
        for call, args in ((strict.GetData, ("S21", "REAL", 2)),
                           (strict.trace, ("S21", "PHASE")),
                           (strict.sparameter, ("S21",)),
                           (strict.FndPt, (1500, "S21", "LOGMAG", "PK"))):
            with self.subTest(call=call.__name__):
                self.assertEqual(self.reason(call, *args), twice)
        # RESTORE takes one memory off, once: data plus one memory.
        for _ in range(2):
            self.assertEqual(vna.AppMemMath("S21", "RESTORE"), "OK")
            for got, want in zip(self.values("S21", "REAL"), measured):
                self.assertAlmostEqual(got, 2 * want, delta=1e-9)
            self.assertIsNone(self.reason(strict.GetData, "S21", "REAL", 2))
        # In strict mode the second combination is done, and raised.
        with self.assertRaises(VeskControl2.FailureAnswer) as raised:
            strict.AppMemMath("S21", "+")
        self.assertEqual((raised.exception.answer, raised.exception.reason), ("OK", twice))
        # A new Measure holds no maths.
        self.assertEqual(vna.Measure("S21"), "OK")
        self.assertIsNone(self.reason(strict.GetData, "S21", "REAL", 2))
        self.assertEqual(vna.AppMemMath("S21", "-"), "OK")
        self.assertIsNone(vna.last_reason())

    def test_auto_fits_a_combined_trace_as_it_stands(self):
        vna, strict = self.vna, self.strict
        # A thru stored, a 100 ps line measured and divided by it: "AUTO"
        # gives the line's plane, 0.03 m, as the trace shown holds it.
        self.calibrate("S21", ("THRU",), plan=(1000, 10, 101, -5, 15000))
        _connect("thru")
        self.assertEqual(vna.Measure("S21"), "OK")
        self.assertEqual(vna.SaveToMem("S21"), "OK")
        _connect("line:%d" % _LINE_PS)
        self.assertEqual(vna.Measure("S21"), "OK")
        self.assertEqual(vna.AppMemMath("S21", "/"), "OK")
        plane = strict.SetRef("S21", "AUTO")
        self.assertAlmostEqual(float(plane), 0.02998, delta=0.001)
        self.assertAlmostEqual(float(vna.SetRef("S21", "?")), float(plane), delta=1e-6)
        # Measured with that plane, the line reads flat: the plane was the
        # line's.
        self.assertEqual(vna.Measure("S21"), "OK")
        for phase in self.values("S21", "PHASE"):
            self.assertAlmostEqual(phase, 0, delta=2)
        # A trace holding its memory twice is fitted as it stands too, with
        # the reason a read of it carries.
        self.assertEqual(vna.SetRef("S21", 0), "0")
        self.assertEqual(vna.Measure("S21"), "OK")
        self.assertEqual(vna.AppMemMath("S21", "/"), "OK")
        self.assertEqual(vna.AppMemMath("S21", "/"), "OK")
        self.assertAlmostEqual(float(vna.SetRef("S21", "AUTO")), 0.02998, delta=0.001)
        self.assertTrue(vna.last_reason().endswith(
            "its memory is applied 2 times (RESTORE undoes the last; the values read are of that"
            " combination); that is the trace fitted"), vna.last_reason())


class SettingsOfTheRecordTest(_Measured):
    def test_the_external_match_averaging_and_dwell_are_named(self):
        vna, strict = self.vna, self.strict
        raw = ('the receivers were measured under other settings than those in force: %s:'
               ' Measure("RAW") again (the values read are of that measurement)')
        corrected = _OTHER + "%s: Measure again (the values read are of that measurement)"
        # (name, set before the Measure, the Measure, set after it, what it
        # changed, the reads that name it).
        rows = (
            ("external match off", lambda: vna.SetSysZo(75, True), "ALL",
             lambda: vna.SetSysZo(75, False),
             "the system impedance (75 ohm by an external match then; 75 ohm now)",
             ("S21", "S11")),
            ("from an external match to a conversion", lambda: vna.SetSysZo(75, True), "ALL",
             lambda: vna.SetSysZo(100, False),
             "the system impedance (75 ohm by an external match then; 100 ohm now)",
             ("S21", "S11")),
            ("from a conversion to an external match", lambda: vna.SetSysZo(75, False), "ALL",
             lambda: vna.SetSysZo(75, True),
             # Converted back to 50 ohm in place, as the external match reads.
             "the system impedance (50 ohm then; 75 ohm by an external match now)",
             ("S21", "S11")),
            ("more sweeps averaged", lambda: vna.SetEnhance("AVER", 1), "RAW",
             lambda: vna.SetEnhance("AVER", 4), "the sweeps averaged (AVER 1 then; AVER 4 now)",
             ("RAWDATA",)),
            ("another CW dwell", lambda: vna.SetCWmode(1500, 11, -5, 2), "ALL",
             lambda: vna.SetCWmode(1500, 11, -5, 5), "the CW dwell time (2 ms then; 5 ms now)",
             ("S21", "S11")),
            ("another CW dwell, RAW", lambda: vna.SetCWmode(1500, 11, -5, 2), "RAW",
             lambda: vna.SetCWmode(1500, 11, -5, 5), "the CW dwell time (2 ms then; 5 ms now)",
             ("RAWDATA",)),
        )
        for name, before, measure, after, phrase, named in rows:
            with self.subTest(name):
                self.calibrate("ALL", _SOLT, plan=(1000, 10, 101, -5, 15000))
                self.assertEqual(before(), "OK")
                _connect("line:%d" % _LINE_PS)
                self.assertEqual(vna.Measure(measure), "OK")
                self.assertEqual(after(), "OK")
                for para in named:
                    why = (raw if para == "RAWDATA" else corrected.replace("S21", para, 1))
                    self.assertEqual(self.reason(strict.GetData, para, "REAL", 0),
                                     why % phrase, para)
                if "RAWDATA" in named:
                    # The corrected traces measured before keep their value.
                    self.assertEqual(vna.SetEnhance("AVER", 1), "OK")
                    continue
                self.assertEqual(self.reason(strict.trace, "S21", "REAL"),
                                 corrected % phrase)
                self.assertEqual(vna.Measure(measure), "OK")
                for para in named:
                    self.assertIsNone(self.reason(strict.GetData, para, "REAL", 0), para)
                self.assertEqual(vna.InitVar(), "OK")


class LimitTestOfNothingTest(_Measured):
    def test_a_limit_test_with_nothing_measured_is_an_error_in_plain_mode_too(self):
        vna, strict = self.vna, self.strict
        for name, before in (
                ("after a calibration", lambda: None),
                ("after a new plan", lambda: vna.SetFreqPlan(1200, 5, 101, -5, 15000)),
                ("after InitVar", lambda: (vna.InitVar(), vna.SetFreqPlan(1000, 10, 101, -5,
                                                                            15000)))):
            with self.subTest(name):
                self.calibrate("S21", ("THRU",), plan=(1000, 10, 101, -5, 15000))
                if name != "after a calibration":
                    _connect("thru")
                    self.assertEqual(vna.Measure("S21"), "OK")
                before()
                # An upper limit of -10 dB that a thru, never measured, would fail.
                self.assertEqual(vna.SetLimits(1, "S21", 0, 6000, -400, -10), "OK")
                self.assertEqual(vna.TestLimits("S21", 0, 0, "LOGMAG"), "Error")
                self.assertTrue(self.reason(strict.TestLimits, "S21", 0, 0, "LOGMAG")
                                .startswith("nothing measured since "))
                if name == "after InitVar":
                    continue
                _connect("thru")
                self.assertEqual(vna.Measure("S21"), "OK")
                self.assertIn("MaxLimit =-10", vna.TestLimits("S21", 0, 0, "LOGMAG"))


class ResetTest(_Measured):
    def test_a_reset_leaves_nothing_counted_as_measured(self):
        vna, strict = self.vna, self.strict
        empty = ("nothing measured since InitVar or FND set the defaults: Measure first (the"
                 " values read are not of a measurement; an unmeasured trace reads -200 dB)")
        for name, reset in (("InitVar", lambda: vna.InitVar()),
                            ("FND", lambda: vna.FND()),
                            ("InitVar twice", lambda: (vna.InitVar(), vna.InitVar()))):
            with self.subTest(name):
                # An S11 calibration on the plan the defaults set, measured.
                plan = (float(DEFAULT_START) / 1e6, float(DEFAULT_STEP) / 1e6, DEFAULT_POINTS, 0,
                        15000)
                self.calibrate("S11", ("LOAD", "SHORT", "OPEN"), plan=plan)
                self.assertEqual(vna.GetInfo("FREQPLAN"), _DEFAULT_PLAN)
                _connect("open")
                self.assertEqual(vna.Measure("S11"), "OK")
                self.assertEqual(vna.SaveToMem("S11"), "OK")
                reset()
                self.assertEqual(vna.GetInfo("CALTYPE"), "UnCal")
                for para in ("S11", "S21", "S12", "S22"):
                    self.assertEqual(self.values(para, "LOGMAG", 1), [-200])
                    self.assertEqual(set(vna.trace(para, "LOGMAG")[1]), {-200.0})
                    self.assertEqual(self.reason(strict.GetData, para, "LOGMAG", 1), empty)
                self.assertEqual(vna.GetData("RAWDATA", "NORMAL", 1).split(",")[1:],
                                 [" 0"] * 16)
                # The memory is emptied too: it reads the value its reason names.
                self.assertEqual(vna.GetMem("S11", "LOGMAG", 1), DEFAULT_START + ",-200")


class EndlessBoxTest(_Measured):
    def measure_unknown_thru_on_cw(self):
        vna = self.vna
        self.assertEqual(vna.SetCWmode(1000, 11, -5, 1), "OK")
        for std, what in (("LOADP1SHORTP2", "load,short"), ("LOADP2SHORTP1", "short,load"),
                          ("SHORTP1OPENP2", "short,open"), ("OPENP1SHORTP2", "open,short"),
                          ("THRU", "thru")):
            _connect(what)
            self.assertEqual(vna.MeasCal("ALLUT", std), "OK")

    def test_an_answer_a_box_refused_given_again_ends_the_calibration(self):
        vna, strict = self.vna, self.strict
        for answers, result in (
                ({"length": "10", "dielectric": "0.01"}, "Error"),
                ({"length": "0", "dielectric": "1"}, "Error"),
                ({"length": "10", "dielectric": "1"}, "OK")):
            with self.subTest(answers=answers):
                self.measure_unknown_thru_on_cw()
                for obj in (vna, strict):
                    obj.set_input_callback(
                        lambda prompt, title: answers["dielectric" if "dielectric" in prompt
                                                      else "length"])
                if result == "OK":
                    self.assertEqual(vna.AppCal("ALLUT"), "OK")
                    self.assertEqual(vna.GetInfo("CALTYPE"), "12 Term (U/T)")
                    continue
                self.assertEqual(vna.AppCal("ALLUT"), "Error")
                self.assertEqual(vna.GetInfo("CALTYPE"), "UnCal")
                reason = self.reason(strict.AppCal, "ALLUT")
                self.assertTrue(reason.startswith("the input box \"Enter your unknown through"),
                                reason)
                self.assertTrue(reason.endswith(
                    "\" and was given it again; nothing was applied"), reason)


class LimitTestOfNoPointTest(_Measured):
    def test_a_limit_test_that_covers_no_point_passes_naming_what_was_not_tested(self):
        vna, strict = self.vna, self.strict
        self.response_on()  # 1000 to 2000 MHz, the line measured
        for segment in range(1, 9):
            for para in ("S11", "S21"):
                self.assertEqual(vna.SetLimits(segment, para, "RESET", 0, 0, 0), "OK")
        # A script that tests every parameter with limits on S21 alone: the
        # others pass, and the reason says nothing was tested (plain mode
        # reads it, strict raises it with the answer).
        self.assertEqual(vna.SetLimits(1, "S21", 1000, 2000, -400, 0), "OK")
        nothing = "no limit segment of S11 is set (SetLimits first); nothing was tested"
        self.assertEqual(vna.TestLimits("S11", 0, 0, "LOGMAG"), "Pass")
        self.assertEqual(vna.last_reason(), nothing)
        with self.assertRaises(VeskControl2.FailureAnswer) as raised:
            strict.TestLimits("S11", 0, 0, "LOGMAG")
        self.assertEqual((raised.exception.answer, raised.exception.reason), ("Pass", nothing))
        # Ends reversed are stored as given, "OK" with the reason; the
        # segment covers nothing, and a test of it alone passes saying so.
        self.assertEqual(vna.SetLimits(1, "S21", 2000, 1000, -400, 0), "OK")
        reversed_ends = ("FreqLow = 2000: above FreqHigh (1000 MHz): the ends are reversed, so"
                         " the segment covers no point and TestLimits tests nothing against it")
        self.assertEqual(vna.last_reason(), reversed_ends)
        self.assertEqual(self.reason(strict.SetLimits, 1, "S21", 2000, 1000, -400, 0),
                         reversed_ends)
        self.assertEqual(vna.SetLimits(1, "S21", "?", 0, 0, 0), "2000000000,1000000000,-400,0")
        self.assertEqual(vna.TestLimits("S21", 0, 0, "LOGMAG"), "Pass")
        self.assertEqual(self.reason(strict.TestLimits, "S21", 0, 0, "LOGMAG"),
                         "none of the limit segments of S21 (1: 2000 to 1000 MHz, its ends"
                         " reversed) covers a point tested, from 1000 to 2000 MHz; nothing was"
                         " tested")
        # Segments wholly outside the plan.
        self.assertEqual(vna.SetLimits(1, "S21", 3000, 4000, -400, 0), "OK")
        self.assertEqual(vna.TestLimits("S21", 0, 0, "LOGMAG"), "Pass")
        self.assertEqual(self.reason(strict.TestLimits, "S21", 0, 0, "LOGMAG"),
                         "none of the limit segments of S21 (1: 3000 to 4000 MHz) covers a"
                         " point tested, from 1000 to 2000 MHz; nothing was tested")
        # Partly outside, it tests the points inside: the line passes, and
        # fails a limit it breaks, without a reason.
        self.assertEqual(vna.SetLimits(2, "S21", 1900, 4000, -1, 1), "OK")
        self.assertEqual(vna.TestLimits("S21", 0, 0, "LOGMAG"), "Pass")
        self.assertEqual(strict.TestLimits("S21", 0, 0, "LOGMAG"), "Pass")
        self.assertIsNone(vna.last_reason())
        self.assertEqual(vna.SetLimits(2, "S21", 1900, 4000, 1, 2), "OK")
        self.assertEqual(len(vna.TestLimits("S21", 0, 0, "LOGMAG").split("MinLimit")), 12)

    def test_a_refused_segment_is_reset_and_named_by_every_test(self):
        vna, strict = self.vna, self.strict
        self.response_on()
        self.assertEqual(vna.SetLimits(1, "S21", 1000, 2000, -400, 0), "OK")
        # The script meant to tighten segment 1 to a maximum of -10 dB, and
        # gave the limit as text: the old limit is not left in force.
        self.assertEqual(vna.SetLimits(1, "S21", 1000, 2000, -400, "-10 dB"), "Error")
        why = 'max = "-10 dB": not a number (Type mismatch)'
        self.assertEqual(vna.last_reason(),
                         why + "; segment 1 of S21 is reset, no limit before it left in force"
                         " (TestLimits of S21 names it until it is set again)")
        self.assertEqual(vna.SetLimits(1, "S21", "?", 0, 0, 0), "0,0,-400,400")
        self.assertEqual(vna.SetLimits(2, "S21", 1500, 2000, -400, 1), "OK")
        self.assertEqual(vna.TestLimits("S21", 0, 0, "LOGMAG"), "Pass")
        self.assertEqual(self.reason(strict.TestLimits, "S21", 0, 0, "LOGMAG"),
                         "S21 limit segment 1 was reset by its refused SetLimits (" + why +
                         "), and tests nothing")
        self.assertEqual(vna.SetLimits(1, "S21", 1000, 2000, -400, -10), "OK")
        self.assertIn("MaxLimit =-10", vna.TestLimits("S21", 0, 0, "LOGMAG"))
        self.assertIsNone(vna.last_reason())


class CWSavesLoadTest(_Measured):
    def test_every_file_saved_in_cw_mode_loads(self):
        vna, strict = self.vna, self.strict
        cal = os.path.join(self.home, "cw.cal")
        # The CW frequency at the stop of the plan before, no calibration.
        self.assertEqual(vna.SetFreqPlan(1000, 20, 101, -5, 15000), "OK")
        self.assertEqual(vna.SetCWmode(3000, 11, -5, 65), "OK")
        self.assertEqual(vna.SaveCal(cal), "OK")
        self.assertEqual(vna.InitVar(), "OK")
        self.assertEqual(strict.LoadCal(cal), "OK")
        self.assertEqual(vna.GetInfo("FREQPLAN"), "3000000000,11,-5,65")
        # At the end of a calibration's span, its points past it.
        for start, step, points in ((2000, 10, 11), (1000, 20, 2)):
            with self.subTest(start=start, points=points):
                self.assertEqual(vna.InitVar(), "OK")
                self.calibrate("S21", ("THRU",), plan=(start, step, 101, -5, 15000))
                self.assertEqual(strict.SetCWmode(3000, points, -5, 2), "OK")
                self.assertEqual(vna.SaveCal(cal), "OK")
                self.assertEqual(vna.InitVar(), "OK")
                self.assertEqual(strict.LoadCal(cal), "OK")
                self.assertEqual(vna.GetInfo("CALTYPE"), "S21")
                self.assertEqual(vna.GetInfo("FREQPLAN"), "3000000000,%d,-5,2" % points)


class UnknownThruLengthTest(_Measured):
    def measure_unknown_thru(self):
        """The unknown-thru standards on 100 to 3100 MHz, the 100 ps line
        for the thru; the estimate (29.98 mm) answered No."""
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(100, 30, 101, -5, 15000), "OK")
        for obj in (vna, self.strict):
            obj.set_message_callback(
                lambda text, *box: 6 if text.startswith("The estimated") else None)
        for std, what in (("LOADP1SHORTP2", "load,short"), ("LOADP2SHORTP1", "short,load"),
                          ("SHORTP1OPENP2", "short,open"), ("OPENP1SHORTP2", "open,short"),
                          ("THRU", "line:%d" % _LINE_PS)):
            _connect(what)
            self.assertEqual(vna.MeasCal("ALLUT", std), "OK")

    def test_a_length_choosing_other_roots_than_the_estimate_is_asked_again(self):
        vna, strict = self.vna, self.strict
        again = ("A length of 30 mm at an effective dielectric constant of 30 (164.32 mm in free"
                 " space) gives the thru the other sign than the estimated ")
        for obj in (vna, strict):
            with self.subTest(strict=obj.strict):
                self.measure_unknown_thru()
                asked = []
                obj.set_input_callback(lambda prompt, title: asked.append(prompt) or "30")
                if obj.strict:
                    reason = self.reason(strict.AppCal, "ALLUT")
                else:
                    self.assertEqual(vna.AppCal("ALLUT"), "Error")
                    reason = vna.last_reason()
                self.assertEqual(len(asked), 4)
                self.assertTrue(asked[2].startswith(again), asked[2])
                self.assertEqual(asked[3], _DIELECTRIC)
                self.assertTrue(reason.startswith(again[0].lower() + again[1:]), reason)
                self.assertTrue(reason.endswith(
                    " of 101 points, and was given again; nothing was applied"), reason)
                self.assertEqual(vna.GetInfo("CALTYPE"), "UnCal")
        # Asked again, the line's own values are taken and correct it.
        self.measure_unknown_thru()
        answers = iter(("30", "30", "30", "1"))
        vna.set_input_callback(lambda prompt, title: next(answers))
        self.assertEqual(vna.AppCal("ALLUT"), "OK")
        _connect("line:%d" % _LINE_PS)
        self.assertEqual(vna.Measure("ALL"), "OK")
        fields = vna.GetData("S21", "PHASE", 0).split(",")
        for mhz, phase in zip(fields[0::2], fields[1::2]):
            self.assertAlmostEqual(
                math.remainder(float(phase) - line_phase(float(mhz) / 1e6), 360), 0, delta=2)


class LastReasonTest(_Measured):
    def test_a_plain_script_reads_the_reason_strict_mode_raises_with(self):
        vna, strict = self.vna, self.strict
        self.assertEqual(vna.InitVar(), "OK")
        for call, args in ((vna.GetData, ("S21", "LOGMAG", 1)), (vna.SetEnhance, ("AVER", 0)),
                           (vna.TestLimits, ("S13", 0, 0, "LOGMAG"))):
            with self.subTest(call=call.__name__):
                call(*args)
                reason = vna.last_reason()
                self.assertEqual(reason, last_error_description(VeskControl2.library))
                self.assertEqual(reason, self.reason(getattr(strict, call.__name__), *args))
                self.assertTrue(reason)
        # A call that answers what was asked leaves none.
        self.assertEqual(vna.GetInfo("SYSZO"), "50")
        self.assertIsNone(vna.last_reason())


class TextsTest(_Measured):
    def test_appcal_names_every_step_measured_on_another_plan(self):
        vna, strict = self.vna, self.strict
        self.assertEqual(vna.SetFreqPlan(100, 20, 51, -5, 15000), "OK")
        for standard in _SOLT:
            self.assertEqual(vna.MeasCal("ALL", standard), "OK")
        self.assertEqual(vna.SetFreqPlan(100, 10, 51, -5, 15000), "OK")
        self.assertEqual(vna.AppCal("ALL"), "Error (incomplete cal)")
        self.assertEqual(self.reason(strict.AppCal, "ALL"),
                         "LOAD, OPEN, SHORT and THRU were measured on another plan than the one"
                         " in force")

    def test_the_rawdata_reason_names_the_value_rawdata_reads(self):
        vna, strict = self.vna, self.strict
        self.calibrate("S21", ("THRU",), plan=(1000, 10, 51, -5, 15000))
        self.assertEqual(vna.GetData("RAWDATA", "NORMAL", 1).split(",")[1:], [" 0"] * 16)
        self.assertEqual(
            self.reason(strict.GetData, "RAWDATA", "NORMAL", 1),
            "nothing measured since the calibration was applied or loaded: Measure first (the"
            " values read are not of a measurement; an unmeasured receiver reads 0)"
            " (Measure(\"RAW\"))")
        self.assertEqual(vna.Measure("RAW"), "OK")
        self.assertIsNone(self.reason(strict.GetData, "RAWDATA", "NORMAL", 1))
        # The receivers depend on the plan and the level alone.
        self.assertEqual(vna.SetRef("S21", 0.01), "0")
        self.assertIsNone(self.reason(strict.GetData, "RAWDATA", "NORMAL", 1))
        self.assertEqual(vna.SetEnhance("POWR", 0), "OK")
        self.assertEqual(
            self.reason(strict.GetData, "RAWDATA", "NORMAL", 1),
            "the receivers were measured under other settings than those in force: the port-1"
            " level (-5 dBm then; 0 dBm now): Measure(\"RAW\") again (the values read are of"
            " that measurement)")

    def test_a_thread_that_has_measured_nothing_reads_nothing_measured_yet(self):
        # The device is this thread's: a fresh thread opens it afresh, and
        # reads a trace after FND, a plan and InitVar (the reason of each).
        self.assertEqual(self.vna.CloseVNA(), "OK")
        found = []

        def fresh_thread():
            try:
                with VeskControl2.VeskVNA_2() as vna:
                    for step in (vna.FND, lambda: vna.SetFreqPlan(1000, 10, 101, -5, 15000),
                                 vna.InitVar):
                        found.append((step(), vna.GetData("S21", "LOGMAG", 1),
                                      vna.last_reason()))
            except Exception as e:  # reported to the test's own thread
                found.append(e)

        worker = threading.Thread(target=fresh_thread, daemon=True)
        worker.start()
        worker.join(120)
        self.assertFalse(worker.is_alive(), "the calls did not end in 120 s")
        yet = ("nothing measured yet: Measure first (the values read are not of a measurement;"
               " an unmeasured trace reads -200 dB)")
        self.assertEqual([(answer, reason) for answer, _, reason in found],
                         [(1234, yet), ("OK", yet), ("OK", yet)])

    def test_a_refused_connect_leaves_no_reason_of_the_call_before(self):
        vna = self.vna
        for what, error in (("nothing", ValueError), (3, TypeError), ("line:\ud800", ValueError)):
            with self.subTest(what=what):
                self.assertEqual(vna.GetData("S13", "LOGMAG", 1), "Error")
                self.assertNotEqual(last_error_description(VeskControl2.library), "")
                with self.assertRaises(error):
                    _connect(what)
                self.assertEqual(last_error_description(VeskControl2.library), "")

    def test_the_guide_says_what_it_does(self):
        with open(os.path.join(os.environ.get("VESK_SOURCE_DIR", ""), "docs",
                               "Python.md")) as f:
            guide = " ".join(f.read().split())
        for promise in (
                "it restores the calibration's own plan",
                "a smoothed \"PHASE\" can lie beyond ±180°",
                "averages the receiver values as complex numbers",
                "an unmeasured receiver reads 0",
                "a CW frequency outside that span is refused",
                "those past the span's end take the terms of that end",
                "A test in which no segment of `para` covers a point answers \"Pass\"",
                "\"+\" then \"+\" then \"RESTORE\" leaves data plus one memory",
                "apertures of 2 and 3 points both give a plain mean of three points",
                "the same pair given again ends the call with \"Error\"",
                "A plain-mode script reads it with `vna.last_reason()`"):
            with self.subTest(promise=promise):
                self.assertIn(promise, guide)


if __name__ == "__main__":
    unittest.main()
