"""What the instrument swept is what the library says it swept, tried
through the package as a script calls it, plain and strict, and judged
against the virtual instrument's device models (the amplifier's in
test_sim_devices, the lines' and planes' in ideal_devices):

- SetSigGen's level is the port-1 level of later sweeps and plan uploads:
  the next sweep runs at it, swept and CW plans alike, and what the record
  says was measured is what was swept;
- a swept plan set while CW mode stays on is corrected and read at the
  frequencies it sweeps, and every Measure and read says so;
- a calibration type applied after ALLUT is that type to every rule;
- a CW limit test tests and writes each point at one frequency, and says
  where a segment covers only some of the points;
- small answers: DoAMPMMeas of a device that transmits nothing, GetInfo
  "SN" after an FNDSN that opened nothing, sparameter() never smoothed,
  and the guide's words."""

import cmath
import math
import os
import re
import unittest

import VeskControl2

import ideal_devices
from test_random_sequence import network_file
from test_sim_devices import _amplifier
from test_veskcontrol2 import OpenInstrument

_connect = VeskControl2.library.VeskControl2Sim_Connect
_ALL = (("LOAD", "load,load"), ("SHORT", "short,short"), ("OPEN", "open,open"), ("THRU", "thru"))
SOURCE_DIR = os.environ.get("VESK_SOURCE_DIR", "")


def _gain_range(level):
    """The amplifier's gain (dB) by its model over the input powers a port-1
    level may put at its input, the port's loss and match taken as within
    3 dB of the level either way."""
    gains = [_amplifier(level + d / 10)[0] - (level + d / 10) for d in range(-30, 31)]
    return min(gains), max(gains)


def _flat(text):
    return re.sub(r"\s+", " ", text)


class _Swept(OpenInstrument):
    def reason_of(self, call, *args):
        """Strict mode's reason for an answer given with one, and the answer."""
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            getattr(self.strict, call)(*args)
        return caught.exception.answer, caught.exception.reason

    def s21_db(self):
        return float(self.vna.GetData("S21", "LOGMAG", 1).split(",")[1])


class SignalGeneratorLevelTest(_Swept):
    def response_calibration(self, plan):
        vna = self.vna
        _connect("thru")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        _connect("amplifier")

    def check_level_is_swept(self, level_field):
        vna, strict = self.vna, self.strict
        self.assertEqual(vna.Measure("S21"), "OK")
        low, high = _gain_range(-5)
        self.assertTrue(low - 0.02 <= self.s21_db() <= high + 0.02, self.s21_db())
        self.assertEqual(vna.SetSigGen("CW", 1000, -15), "OK")
        self.assertEqual(vna.GetInfo("FREQPLAN").split(",")[level_field], "-15")
        # The trace of -5 dBm says so until measured again.
        self.assertIn("the port-1 level (-5 dBm then; -15 dBm now)",
                      self.reason_of("GetData", "S21", "LOGMAG", 1)[1])
        for obj in (vna, strict):
            with self.subTest(strict=obj.strict):
                # The next sweep runs at -15 dBm: the amplifier's small-signal
                # gain, not its gain at -5 dBm, and nothing to say.
                self.assertEqual(obj.Measure("S21"), "OK")
                self.assertIsNone(vna.last_reason())
                low, high = _gain_range(-15)
                gain = float(strict.GetData("S21", "LOGMAG", 1).split(",")[1])
                self.assertTrue(low - 0.02 <= gain <= high + 0.02, (gain, low, high))
        # The same as the plan loaded at -15 dBm measures.
        swept = self.s21_db()
        self.assertEqual(vna.SetEnhance("POWR", -15), "OK")
        self.assertEqual(vna.Measure("S21"), "OK")
        self.assertAlmostEqual(self.s21_db(), swept, delta=0.01)

    def test_the_next_sweep_runs_at_the_level_set_on_a_swept_plan(self):
        self.assertEqual(self.vna.SetFreqPlan(1000, 10, 11, -5, 1000), "OK")
        self.response_calibration(None)
        self.check_level_is_swept(4)

    def test_the_next_sweep_runs_at_the_level_set_in_cw_mode(self):
        self.assertEqual(self.vna.SetFreqPlan(1000, 10, 11, -5, 1000), "OK")
        self.response_calibration(None)
        self.assertEqual(self.vna.SetCWmode(1000, 11, -5, 1), "OK")
        self.check_level_is_swept(2)

    def test_the_receivers_are_measured_at_the_level_set(self):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(1000, 10, 11, -5, 1000), "OK")
        self.response_calibration(None)
        _connect("thru")

        def incident():
            self.assertEqual(vna.Measure("RAW"), "OK")
            fields = [float(v) for v in vna.GetData("RAWDATA", "NORMAL", 1).split(",")]
            self.assertIsNone(vna.last_reason())
            return 20 * math.log10(math.hypot(fields[1], fields[2]))
        at_minus_5 = incident()
        self.assertEqual(vna.SetSigGen("CW", 1000, -15), "OK")
        # The source's wave follows the level: 10 dB less.
        self.assertAlmostEqual(incident() - at_minus_5, -10, delta=0.1)


    def test_the_next_sweep_loads_a_long_plan_the_output_wrote_over(self):
        vna = self.vna
        # 5001 points: the signal generator's point lies in the plan's
        # memory, over points 4327 and 4328.
        self.assertEqual(vna.SetFreqPlan(100, 1, 5001, 0, 140000), "OK")
        _connect("thru")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        _connect("line:1000")
        self.assertEqual(vna.SetSigGen("CW", 2500, 0), "OK")
        for obj in (self.vna, self.strict):
            with self.subTest(strict=obj.strict):
                self.assertEqual(obj.Measure("S21"), "OK")
                for k in range(4320, 4336):
                    hz, re_ = (float(v) for v in obj.GetData("S21", "REAL", k).split(","))
                    im = float(obj.GetData("S21", "IMAG", k).split(",")[1])
                    want = ideal_devices.device("line:1000", hz)["S21"]
                    self.assertLess(abs(complex(re_, im) - want), 0.01, (k, hz))

    def test_a_calibration_step_is_swept_at_the_level_set(self):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(1000, 10, 11, -5, 1000), "OK")
        self.assertEqual(vna.SetSigGen("CW", 1000, -15), "OK")
        # The amplifier as the response's thru: swept at -15 dBm, its gain
        # there is the response, so the amplifier measured at -15 dBm reads
        # 0 dB (at -5 dBm it gains 0.7 dB less).
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        self.assertEqual(vna.GetInfo("CFREQPLAN").split(",")[4], "-15")
        self.assertEqual(vna.SetEnhance("POWR", -15), "OK")
        self.assertEqual(vna.Measure("S21"), "OK")
        self.assertAlmostEqual(self.s21_db(), 0, delta=0.02)


class SweptPlanInCWModeTest(_Swept):
    PLANES = (0, 0.03, 0.03, 0)

    def setUp(self):
        super().setUp()
        vna = self.vna
        # A full calibration from 500 to 2500 MHz, then CW mode, then a
        # swept plan inside it: CW mode stays on, the plan is swept.
        self.assertEqual(vna.SetFreqPlan(500, 100, 21, 0, 1000), "OK")
        for std, what in _ALL:
            _connect(what)
            self.assertEqual(vna.MeasCal("ALL", std), "OK")
        self.assertEqual(vna.AppCal("ALL"), "OK")
        self.assertEqual(vna.SetCWmode(1000, 11, 0, 1), "OK")
        self.swept = ("the instrument sweeps 1000 to 2000 MHz, 11 points in steps of 100 MHz")
        self.assertEqual(self.reason_of("SetFreqPlan", 1000, 100, 11, 0, 10000)[0], "OK")
        self.assertEqual(vna.SetFreqPlan(1000, 100, 11, 0, 10000), "OK")
        self.assertIn(self.swept, vna.last_reason())
        self.hz = [1e9 + 1e8 * k for k in range(11)]

    def test_the_plan_swept_is_what_getinfo_reads_and_cw_mode_stays_on(self):
        vna = self.vna
        self.assertEqual(vna.GetInfo("CWMODE"), "True")
        self.assertEqual(vna.GetInfo("FREQPLAN"), "1000000000,2000000000,100000000,11,0")

    def check_reads(self, lengths, zo=50.0, deembed=(False, False)):
        vna, strict = self.vna, self.strict
        for obj in (vna, strict):
            with self.subTest(strict=obj.strict):
                if obj.strict:
                    answer, reason = self.reason_of("Measure", "ALL")
                    self.assertEqual(answer, "OK")
                else:
                    self.assertEqual(vna.Measure("ALL"), "OK")
                    reason = vna.last_reason()
                self.assertIn(self.swept, reason)
        for para in ideal_devices.PARAMS:
            with self.subTest(para=para):
                x, values = vna.sparameter(para)
                self.assertIn(self.swept, vna.last_reason())
                self.assertEqual(list(x), self.hz)
                for hz, value in zip(self.hz, values):
                    want = ideal_devices.reads("line:100", hz, lengths, deembed, zo)[para]
                    # About 4e-5 off on the virtual instrument's noise.
                    self.assertLess(abs(value - want), 5e-4, (para, hz, value, want))
                # Every read says so: strict mode raises with the values.
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    strict.trace(para, "PHASE")
                self.assertEqual(list(caught.exception.answer[0]), self.hz)
                self.assertIn(self.swept, caught.exception.reason)
                answer, reason = self.reason_of("GetData", para, "PHASE", 3)
                self.assertEqual(answer.split(",")[0], "1200000000")
                self.assertIn(self.swept, reason)

    def test_a_plane_turns_each_point_at_its_own_frequency(self):
        _connect("line:100")
        for para in ("S21", "S12"):
            self.assertEqual(self.vna.SetRef(para, 0.03), "0")
        self.check_reads(self.PLANES)
        # The 100 ps line with its planes reads about 0 degrees at every point.
        _, phase = self.vna.trace("S21", "PHASE")
        self.assertLess(max(abs(p) for p in phase), 0.5)

    def test_another_system_impedance_is_not_led_astray(self):
        _connect("line:100")
        for para in ("S21", "S12"):
            self.assertEqual(self.vna.SetRef(para, 0.03), "0")
        self.assertEqual(self.vna.SetSysZo(75, False), "OK")
        self.check_reads(self.PLANES, zo=75.0)

    def test_the_embedding_networks_come_off_at_each_points_frequency(self):
        vna = self.vna
        path = network_file(self.home)
        for key in ("DEM1", "DEM2"):
            self.assertEqual(vna.SetEnhance(key, path), "OK")
        self.assertEqual(vna.SetEnhance("APPLYDEM", "ON"), "OK")
        _connect("line:100")
        self.check_reads((0, 0, 0, 0), deembed=(True, True))

    def test_a_calibration_made_there_models_its_standards_at_their_frequencies(self):
        vna = self.vna
        for std, what in _ALL:
            _connect(what)
            self.assertEqual(vna.MeasCal("ALL", std), "OK")
        self.assertEqual(vna.AppCal("ALL"), "OK")
        _connect("line:100")
        self.check_reads((0, 0, 0, 0))
        # The open's model at each frequency: its capacitance turns it (by
        # 2e-3 at 2000 MHz against its model at 1000 MHz; 3e-5 off here).
        _connect("open,open")
        self.assertEqual(vna.Measure("ALL"), "OK")
        _, s11 = vna.sparameter("S11")
        for hz, value in zip(self.hz, s11):
            self.assertLess(abs(value - ideal_devices.device("open,open", hz)["S11"]), 5e-4)

    def test_the_group_delay_is_of_the_points_swept(self):
        vna = self.vna
        _connect("line:100")
        self.assertEqual(vna.Measure("ALL"), "OK")
        _, delay = vna.trace("S21", "GD")
        for d in delay[1:]:
            self.assertAlmostEqual(d, 100e-12, delta=5e-12)

    def test_a_limit_test_tests_the_points_swept(self):
        vna = self.vna
        _connect("line:100")
        self.assertEqual(vna.Measure("ALL"), "OK")
        self.assertEqual(vna.SetLimits(1, "S21", 1450, 1550, -30, -25), "OK")
        answer = vna.TestLimits("S21", 0, 0, "LOGMAG")
        self.assertEqual(answer.split()[0::5], ["1500000000"])
        self.assertIn(self.swept, vna.last_reason())


class CalibrationAfterUnknownThruTest(_Swept):
    def test_a_type_applied_after_allut_is_that_type_to_every_rule(self):
        vna, strict = self.vna, self.strict
        vna.set_message_callback(lambda text, *box: 5 if text.startswith("The estimated")
                                 else None)
        self.assertEqual(vna.SetFreqPlan(1000, 10, 21, 0, 1000), "OK")
        for std, what in (("LOADP1SHORTP2", "load,short"), ("LOADP2SHORTP1", "short,load"),
                          ("SHORTP1OPENP2", "short,open"), ("OPENP1SHORTP2", "open,short"),
                          ("THRU", "line:100")):
            _connect(what)
            self.assertEqual(vna.MeasCal("ALLUT", std), "OK")
        self.assertEqual(vna.AppCal("ALLUT"), "OK")
        self.assertEqual(vna.GetInfo("CALTYPE"), "12 Term (U/T)")
        _connect("thru")
        # The unknown thru's calibration serves no amplifier test.
        self.assertEqual(vna.DoP1dBCal(0, 0, 1100), "Error")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        self.assertEqual(vna.GetInfo("CALTYPE"), "S21")
        for obj in (vna, strict):
            with self.subTest(strict=obj.strict):
                self.assertEqual(obj.DoP1dBCal(0, 0, 1100), "OK")
                self.assertEqual(obj.DoAMPMCal(0, 0, 1100), "OK")
        # Saved and loaded, it stays that type.
        path = os.path.join(self.home, "s21.cal")
        self.assertEqual(vna.SaveCal(path), "OK")
        self.assertEqual(vna.InitVar(), "OK")
        self.assertEqual(vna.LoadCal(path), "OK")
        self.assertEqual(vna.GetInfo("CALTYPE"), "S21")
        self.assertEqual(strict.DoP1dBCal(0, 0, 1100), "OK")


class CWLimitTest(_Swept):
    def setUp(self):
        super().setUp()
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(500, 10, 101, 0, 1000), "OK")
        _connect("thru")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        self.assertEqual(vna.SetCWmode(1000, 11, 0, 1), "OK")
        self.assertEqual(vna.Measure("S21"), "OK")
        self.grid = [str(1000000000 + 10 * k) for k in range(11)]

    def violations(self, low, high):
        """The frequencies written, and the reason, of a test against one
        segment that every point of a thru (0 dB) breaks."""
        vna = self.vna
        self.assertEqual(vna.SetLimits(1, "S21", low, high, -30, -25), "OK")
        answer = vna.TestLimits("S21", 0, 0, "LOGMAG")
        reason = vna.last_reason()
        if reason is None:
            self.assertEqual(self.strict.TestLimits("S21", 0, 0, "LOGMAG"), answer)
        else:
            self.assertEqual(self.reason_of("TestLimits", "S21", 0, 0, "LOGMAG"),
                             (answer, reason))
        return [] if answer == "Pass" else answer.split()[0::5], reason

    def partly(self, segment, covered):
        return ("the CW plan's 11 points tested lie 10 Hz apart, 1000 to 1000.0001 MHz, each"
                " tested at its own frequency: S21 segment 1 (%s MHz) covers %d of them (a"
                " segment that spans them all tests every point)" % (segment, covered))

    def test_a_segment_of_the_cw_frequency_covers_the_point_there(self):
        # Covered and written at f + (k - 1) x 10 Hz: point 1 alone.
        self.assertEqual(self.violations(1000, 1000),
                         (self.grid[:1], self.partly("1000 to 1000", 1)))

    def test_a_segment_at_a_points_written_frequency_covers_that_point(self):
        self.assertEqual(self.violations(1000.00005, 1000.00005),
                         (self.grid[5:6], self.partly("1000.00005 to 1000.00005", 1)))
        self.assertEqual(self.violations(1000.00005, 1000.0001),
                         (self.grid[5:], self.partly("1000.00005 to 1000.0001", 6)))

    def test_a_segment_spanning_every_point_tests_them_all_without_a_reason(self):
        self.assertEqual(self.violations(999, 1001), (self.grid, None))

    def test_a_segment_beside_the_points_covers_none(self):
        points, reason = self.violations(1000.001, 1000.002)
        self.assertEqual(points, [])
        self.assertTrue(reason.startswith("none of the limit segments of S21"), reason)


class SmallAnswersTest(_Swept):
    def test_ampm_of_a_device_that_transmits_nothing_says_so(self):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(1000, 10, 11, 0, 1000), "OK")
        _connect("thru")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        self.assertEqual(vna.DoAMPMCal(0, 0, 1000), "OK")
        _connect("open-ports")
        answer = vna.DoAMPMMeas(-4)
        reason = vna.last_reason()
        self.assertTrue(reason.startswith("the device transmits nothing at the test point: S21"
                                          " read at most "), reason)
        strict_answer, strict_reason = self.reason_of("DoAMPMMeas", -4)
        self.assertTrue(strict_reason.startswith("the device transmits nothing"))
        float(answer), float(strict_answer)  # the test's number, as computed
        # The amplifier reads its AM-to-PM without a reason.
        _connect("amplifier")
        self.assertGreater(float(self.strict.DoAMPMMeas(-4)), 0.5)
        self.assertIsNone(vna.last_reason())

    def test_sn_after_an_fndsn_that_opened_nothing_is_the_serial_read_last(self):
        vna, strict = self.vna, self.strict
        self.assertEqual(vna.GetInfo("SN"), "1234")
        self.assertEqual(vna.FNDSN("no such serial"), 0)
        self.assertEqual(vna.GetInfo("MODEL"), "")
        for obj in (vna, strict):
            with self.subTest(strict=obj.strict):
                self.assertEqual(obj.GetInfo("SN"), "1234")
                self.assertIsNone(vna.last_reason())
        self.assertEqual(vna.FND(), 1234)

    def test_sparameter_is_never_smoothed(self):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(500, 10, 101, 0, 1000), "OK")
        _connect("thru")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        _connect("bandpass")
        self.assertEqual(vna.Measure("S21"), "OK")
        _, plain = vna.sparameter("S21")
        self.assertEqual(vna.SetEnhance("SMOO", 10), "OK")
        _, values = vna.sparameter("S21")
        self.assertEqual(list(values), list(plain))
        self.assertEqual(list(vna.trace("S21", "COMPLEX")[1]), [v.real for v in plain])
        # GetData's and trace()'s other formats are smoothed: on the
        # filter's skirt they differ.
        real = [float(v) for v in vna.GetData("S21", "REAL", 0).split(",")[1::2]]
        self.assertGreater(max(abs(a - b.real) for a, b in zip(real, plain)), 0.01)

    @unittest.skipUnless(SOURCE_DIR, "VESK_SOURCE_DIR not set")
    def test_the_guide_says_what_the_library_does(self):
        with open(os.path.join(SOURCE_DIR, "docs", "Python.md")) as f:
            guide = _flat(f.read())
        for sentence in (
                # AM-to-PM: the 2 dB step below x, below the slope at x.
                "`DoAMPMMeas(x)` reads the slope of the 2 dB drive step below x: the phase"
                " change from x - 2 dB to x per dB of output power",
                "0.86 at -4 dBm, where the slope at -4 dBm itself is 1.03°/dB",
                # The first example.
                "A script that runs unattended, on a production line say, is best made"
                " strict",
                # SetSigGen's level.
                "the next sweep (`Measure`, a `MeasCal` step) loads the plan again at that"
                " level",
                # A swept plan in CW mode.
                "each point is corrected (planes, impedance, embedding networks, the terms)"
                " and read at the frequency it is swept at, x in Hz",
                # GetInfo "SN" with no instrument open.
                "`GetInfo(\"SN\")` answers the serial number read last meanwhile",
                # The CW limit test.
                "tests each point, and writes its violation, at its point's grid frequency"):
            with self.subTest(sentence=sentence):
                self.assertTrue(_flat(sentence) in guide,
                                "docs/Python.md does not say: " + sentence)
        # sparameter() and trace()'s "COMPLEX" are never smoothed; their help says so.
        self.assertIn("never smoothed", _flat(VeskControl2.VeskVNA_2.sparameter.__doc__))
        self.assertIn('but "COMPLEX"', _flat(VeskControl2.VeskVNA_2.trace.__doc__))


if __name__ == "__main__":
    unittest.main()
