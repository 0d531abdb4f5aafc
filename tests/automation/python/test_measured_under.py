"""A read answers only what was measured under the settings in force: a CW
plan under a swept calibration is corrected at its own frequency, a trace
or a memory measured under another plan, level, plane, impedance,
embedding or calibration is read with the reason naming it, and a memory
store, memory maths, a limit test and "AUTO" with nothing measured under
the settings in force answer "Error" with their reason; strict mode raises
on each. A reset leaves nothing counted as measured, an input box given
the answer it refused again ends the call, and the texts say what is done.
Each through the package's own calls on the virtual instrument."""

import math
import os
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
        # On the calibration's points, between them, and at both ends.
        for mhz in (1000, 1234.5, 1500, 2000):
            with self.subTest(mhz=mhz):
                self.assertEqual(vna.SetCWmode(mhz, 11, -5, 2), "OK")
                _connect("line:%d" % _LINE_PS)
                self.assertEqual(vna.Measure("ALL"), "OK")
                for gain in self.values("S21", "LOGMAG"):
                    self.assertAlmostEqual(gain, 0, delta=0.1)
                for phase in self.values("S21", "PHASE"):
                    self.assertAlmostEqual(math.remainder(phase - line_phase(mhz), 360), 0,
                                           delta=1.5)
                for match in self.values("S11", "LOGMAG"):
                    self.assertLess(match, -35)
                self.assertIsNone(self.reason(strict.GetData, "S21", "PHASE", 0))

    def test_a_cw_frequency_the_calibration_does_not_cover_is_refused(self):
        vna, strict = self.vna, self.strict
        self.calibrate("S21", ("THRU",), plan=(1000, 10, 101, -5, 15000))
        plan = vna.GetInfo("FREQPLAN")
        for mhz in (999, 2001, 3000):
            with self.subTest(mhz=mhz):
                self.assertEqual(vna.SetCWmode(mhz, 11, -5, 2), "Invalid Frq parameter")
                self.assertEqual(
                    self.reason(strict.SetCWmode, mhz, 11, -5, 2),
                    "f = %s: outside the span the calibration in force was made on, 1000 to"
                    " 2000 MHz, so its points could not be corrected (a calibration that spans"
                    " it, or InitVar to end this one, first); the plan is as it was" % mhz)
                self.assertEqual(vna.GetInfo("FREQPLAN"), plan)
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
             "the system impedance (50 ohm then; 75 ohm now)", lambda: vna.SetSysZo(50, False)),
            ("embedding", lambda: vna.SetEnhance("APPLYDEM", "ON"),
             "the embedding networks (off then; on now)",
             lambda: vna.SetEnhance("APPLYDEM", "OFF")),
        )

    def test_a_read_after_a_new_setting_names_it_until_the_next_measure(self):
        vna, strict = self.vna, self.strict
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
                "a CW frequency outside that span is refused"):
            with self.subTest(promise=promise):
                self.assertIn(promise, guide)


if __name__ == "__main__":
    unittest.main()
