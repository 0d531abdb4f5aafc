"""A read answers only what was measured: a new plan empties the traces, a
trace with nothing measured on the plan in force (or one the calibration
does not measure) answers its values with the reason, which strict mode
raises; "AUTO" with nothing to fit is an error; AppCal names the missing
steps of the type asked for; a reason is the last call's own, quoted one
way; and a save's temporary left by a killed save goes at the next save.
Each through the package's own calls on the virtual instrument."""

import os
import unittest

import VeskControl2

from test_veskcontrol2 import OpenInstrument, last_error_description

_connect = VeskControl2.library.VeskControl2Sim_Connect
_SINCE_PLAN = "nothing measured since the plan was set: Measure first"
_SINCE_CAL = "nothing measured since the calibration was applied or loaded: Measure first"


class _Instrument(OpenInstrument):
    def calibrate(self, caltype, standards, plan=(100, 20, 101, -5, 15000)):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(*plan), "OK")
        for standard in standards:
            self.assertEqual(vna.MeasCal(caltype, standard), "OK")
        self.assertEqual(vna.AppCal(caltype), "OK")

    def reason(self, call, *args):
        """The reason strict mode raises a call's answer with; None when it
        answers without one."""
        try:
            call(*args)
        except VeskControl2.FailureAnswer as e:
            return e.reason
        return None


class NewPlanTest(_Instrument):
    def measured_sweep(self):
        """A response calibration on 100 to 2100 MHz in 20 MHz steps and a
        100 ps line measured on it; the phase of point 2 as GetData reads it."""
        vna = self.vna
        self.assertEqual(vna.FND(), 1234)
        self.calibrate("S21", ("THRU",))
        _connect("line:100")
        self.assertEqual(vna.Measure("S21"), "OK")
        measured = vna.GetData("S21", "PHASE", 2)
        self.assertTrue(measured.startswith("120000000,"), measured)
        self.assertIsNone(self.reason(self.strict.GetData, "S21", "PHASE", 2))
        return measured

    def test_the_same_plan_again_keeps_what_was_measured_on_it(self):
        measured = self.measured_sweep()
        self.assertEqual(self.vna.SetFreqPlan(100, 20, 101, -5, 15000), "OK")
        self.assertEqual(self.vna.GetData("S21", "PHASE", 2), measured)
        self.assertIsNone(self.reason(self.strict.trace, "S21", "PHASE"))

    def test_a_new_plan_leaves_no_old_values_under_its_frequencies(self):
        vna, strict = self.vna, self.strict
        for name, change in (
                ("other frequencies", lambda: vna.SetFreqPlan(200, 10, 101, -5, 15000)),
                ("more points", lambda: vna.SetFreqPlan(100, 10, 201, -5, 15000)),
                ("CW mode", lambda: vna.SetCWmode(1000, 101, -5, 1))):
            with self.subTest(name):
                self.measured_sweep()
                # A segment over the plan, so the limit test has a point to
                # test and reads the trace.
                self.assertEqual(vna.SetLimits(1, "S21", 0.3, 6000, -400, 400), "OK")
                self.assertEqual(change(), "OK")
                _, values = vna.trace("S21", "LOGMAG")
                self.assertEqual(set(values), {-200.0})
                self.assertEqual(vna.GetData("S21", "PHASE", 2).split(",")[1], "0")
                for call, args in ((strict.GetData, ("S21", "LOGMAG", 2)),
                                   (strict.GetData, ("S21", "LOGMAG", 0)),
                                   (strict.trace, ("S21", "PHASE")),
                                   (strict.sparameter, ("S21",)),
                                   (strict.FndPt, (1000, "S21", "LOGMAG", "PK")),
                                   (strict.TestLimits, ("S21", 0, 0, "LOGMAG"))):
                    self.assertTrue((self.reason(call, *args) or "").startswith(_SINCE_PLAN),
                                    (call.__name__, args))
                # "AUTO" has nothing to fit, and stores nothing.
                self.assertEqual(vna.SetRef("S21", "AUTO"), "Error")
                self.assertEqual(self.reason(strict.SetRef, "S21", "AUTO"),
                                 "nothing measured to fit since the plan was set: Measure first")
                self.assertEqual(vna.SetRef("S21", "?"), "0")
                # A Measure on the new plan is read without a reason.
                self.assertEqual(vna.Measure("S21"), "OK")
                self.assertIsNone(self.reason(strict.GetData, "S21", "LOGMAG", 2))
                self.assertIsNone(self.reason(strict.trace, "S21", "PHASE"))

    def test_auto_after_a_new_plan_fits_the_new_measurement_alone(self):
        vna = self.vna
        self.measured_sweep()
        self.assertEqual(vna.SetFreqPlan(200, 10, 101, -5, 15000), "OK")
        self.assertEqual(vna.SetRef("S21", "AUTO"), "Error")
        self.assertEqual(vna.Measure("S21"), "OK")
        self.assertAlmostEqual(float(vna.SetRef("S21", "AUTO")), 0.02998, delta=0.001)


class NothingToFitTest(_Instrument):
    def test_auto_with_nothing_to_fit_is_an_error_with_its_reason(self):
        vna, strict = self.vna, self.strict
        self.calibrate("S21", ("THRU",))
        self.assertEqual(vna.SetRef("S21", "AUTO"), "Error")
        self.assertEqual(self.reason(strict.SetRef, "S21", "AUTO"),
                         "nothing measured to fit since the calibration was applied or loaded:"
                         " Measure first")
        _connect("line:100")
        self.assertEqual(vna.Measure("S21"), "OK")
        for para in ("S12", "S11", "s22"):
            with self.subTest(para=para):
                self.assertEqual(vna.SetRef(para, "AUTO"), "Error")
                self.assertEqual(self.reason(strict.SetRef, para, "AUTO"),
                                 'para = "%s": not measured by the calibration in force (S21),'
                                 " so AUTO has nothing to fit" % para)
                self.assertEqual(vna.SetRef(para, "?"), "0")
        self.assertAlmostEqual(float(vna.SetRef("S21", "AUTO")), 0.02998, delta=0.001)
        # Without a calibration the answer stays "No Cal".
        self.assertEqual(vna.InitVar(), "OK")
        self.assertEqual(vna.SetRef("S21", "AUTO"), "No Cal")


class MissingStepsTest(_Instrument):
    def test_an_incomplete_calibration_names_its_own_missing_steps(self):
        vna, strict = self.vna, self.strict
        self.assertEqual(vna.SetFreqPlan(100, 20, 51, -5, 15000), "OK")
        paired = ["SHORTP1OPENP2", "OPENP1SHORTP2", "LOADP1SHORTP2", "LOADP2SHORTP1", "THRU"]
        for caltype, missing in (("ALLUT", paired), ("ALLN", paired),
                                 ("ALL", ["LOAD", "SHORT", "OPEN", "THRU"]),
                                 ("S11", ["LOAD", "SHORT", "OPEN"]), ("S21", ["THRU"])):
            with self.subTest(caltype):
                self.assertEqual(vna.AppCal(caltype), "Error (incomplete cal)")
                self.assertEqual(self.reason(strict.AppCal, caltype),
                                 "the %s calibration lacks the step(s) %s"
                                 % (caltype, ", ".join(missing)))
        # Each step measured leaves the list.
        done = []
        for standard in paired[:-1]:
            self.assertEqual(vna.MeasCal("ALLUT", standard), "OK")
            done.append(standard)
            self.assertEqual(self.reason(strict.AppCal, "ALLUT"),
                             "the ALLUT calibration lacks the step(s) %s"
                             % ", ".join(s for s in paired if s not in done))


class UnmeasuredDataTest(_Instrument):
    def test_a_trace_the_calibration_does_not_measure_says_so(self):
        vna, strict = self.vna, self.strict
        _connect("line:100")
        for caltype, standards, measured in (
                ("S11", ("LOAD", "SHORT", "OPEN"), ("S11",)),
                ("S21", ("THRU",), ("S21",)),
                ("S11+S21", ("LOAD", "SHORT", "OPEN", "THRU"), ("S11", "S21"))):
            with self.subTest(caltype=caltype):
                self.calibrate(caltype, standards)
                self.assertEqual(vna.Measure(caltype), "OK")
                for para in ("S11", "S21", "S12", "S22"):
                    if para in measured:
                        self.assertIsNone(self.reason(strict.GetData, para, "LOGMAG", 1), para)
                        continue
                    # The values stay as they were.
                    self.assertEqual(vna.GetData(para, "LOGMAG", 3).count(","), 1)
                    expected = ("%s is not measured by the calibration in force (%s): the"
                                " values read are not of a measurement" % (para, caltype))
                    self.assertEqual(self.reason(strict.GetData, para, "LOGMAG", 3), expected)
                    self.assertEqual(self.reason(strict.sparameter, para), expected)

    def test_every_trace_before_the_first_measure_says_so(self):
        vna, strict = self.vna, self.strict
        self.calibrate("ALL", ("LOAD", "SHORT", "OPEN", "THRU"), plan=(100, 20, 51, -5, 15000))
        for para in ("S11", "S21", "S12", "S22"):
            with self.subTest(para=para):
                self.assertEqual(set(vna.trace(para, "LOGMAG")[1]), {-200.0})
                self.assertTrue(self.reason(strict.trace, para).startswith(_SINCE_CAL))
                self.assertTrue(self.reason(strict.GetData, para, "LOGMAG", 1)
                                .startswith(_SINCE_CAL))
        self.assertEqual(vna.Measure("ALL"), "OK")
        for para in ("S11", "S21", "S12", "S22"):
            self.assertIsNone(self.reason(strict.trace, para))
        # A calibration loaded is one the traces were not measured with.
        cal = os.path.join(self.home, "two-port.cal")
        self.assertEqual(vna.SaveCal(cal), "OK")
        self.assertEqual(vna.LoadCal(cal), "OK")
        self.assertTrue(self.reason(strict.trace, "S21").startswith(_SINCE_CAL))


class FreshReasonsTest(_Instrument):
    def test_a_call_the_package_refuses_leaves_no_reason_of_the_call_before(self):
        vna = self.vna
        library = VeskControl2.library
        refusals = (
            (TypeError, lambda: vna.GetData(None, "LOGMAG", 1)),
            (TypeError, lambda: vna.SetRef("S21", [1])),
            (ValueError, lambda: vna.GetData("S2\0", "LOGMAG", 1)),
            (ValueError, lambda: self.strict.Measure("S13")),
            (TypeError, lambda: vna.trace(1)),
            (ValueError, lambda: vna.trace("S\ud800")),
            (TypeError, lambda: vna.set_message_callback(3)),
        )
        for k, (error, call) in enumerate(refusals):
            with self.subTest(k=k):
                self.assertEqual(vna.GetData("S13", "LOGMAG", 1), "Error")
                self.assertTrue(last_error_description(library).startswith('para = "S13"'))
                with self.assertRaises(error):
                    call()
                self.assertEqual(last_error_description(library), "")

    def test_a_byte_that_is_not_utf8_is_quoted_as_a_file_name_shows_it(self):
        vna, strict = self.vna, self.strict
        for para, shown in (("\udc80", "?"), ("S\udcff1", "S?1"), ("\x80\x1b", "??"),
                            ("é", "é")):
            with self.subTest(para=para):
                reason = self.reason(strict.GetData, para, "LOGMAG", 1)
                self.assertEqual(reason, 'para = "%s": not S11, S21, S12, S22 or RAWDATA' % shown)
                self.assertEqual(last_error_description(VeskControl2.library), reason)
                self.assertNotIn("\ufffd", reason)

    def test_the_test_library_names_a_text_it_cannot_send(self):
        with self.assertRaises(ValueError) as caught:
            _connect("line:\ud800")
        self.assertIn("VeskControl2Sim_Connect() argument 1 (what): ", str(caught.exception))
        self.assertNotIsInstance(caught.exception, UnicodeEncodeError)
        # A byte given by its escape goes as that byte: a description it
        # does not know.
        with self.assertRaises(ValueError) as caught:
            _connect("line:\udcff")
        self.assertIn("not a description it knows", str(caught.exception))


class KilledSaveTest(_Instrument):
    def test_the_next_save_to_a_name_removes_what_a_killed_save_left(self):
        vna = self.vna
        self.calibrate("S21", ("THRU",), plan=(100, 20, 51, -5, 15000))
        cal = os.path.join(self.home, "c.cal")
        self.assertEqual(vna.SaveCal(cal), "OK")
        with open(cal, "rb") as f:
            whole = f.read()
        # What a save killed part way leaves: its temporary, beside the file.
        left = cal + ".vesk-save-0123456789abcdef"
        other = os.path.join(self.home, "d.cal.vesk-save-0123456789abcdef")
        mine = os.path.join(self.home, "notes.vesk-save-x")
        for path in (left, other, mine):
            with open(path, "wb") as f:
                f.write(whole[:len(whole) // 2])
        self.assertEqual(vna.LoadCal(cal), "OK")
        self.assertTrue(os.path.exists(left))
        self.assertEqual(vna.SaveCal(cal), "OK")
        self.assertFalse(os.path.exists(left))
        # Another file's temporary and a file the program did not make stay.
        self.assertTrue(os.path.exists(other))
        self.assertTrue(os.path.exists(mine))
        with open(os.path.join(os.environ.get("VESK_SOURCE_DIR", ""), "docs", "Python.md")) as f:
            guide = " ".join(f.read().split())
        self.assertIn("`<name>.vesk-save-<16 hexadecimal digits>`", guide)
        self.assertIn("It stays until the next save to that name, which removes the temporaries"
                      " of that file", guide)


if __name__ == "__main__":
    unittest.main()
