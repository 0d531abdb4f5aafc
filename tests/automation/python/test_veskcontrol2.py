"""The Python package end to end over the test build of the library, whose
instrument is a virtual one: open, plan, calibrate through the message
callback, save and load the calibration, measure, read traces as numbers,
limits, failures and the context manager."""

import os
import threading
import unittest

import VeskControl2

from leftovers import temp_folder

# Takes the description as text (the package declares it).
_connect = VeskControl2.library.VeskControl2Sim_Connect

# The instrument gets what each prompt asks for, as a person would connect it.
_RULES = [
    ("Matched Load on Ports 1 & 2", "load,load"),
    ("Matched Load on Port 1", "load"),
    ("Short Circuit on Ports 1 and 2", "short,short"),
    ("Open Circuit on Ports 1 and 2", "open,open"),
    ("Short Circuit on Port 1", "short"),
    ("Open Circuit on Port 1", "open"),
    ("Connect Through", "thru"),
    ("Terminate Ports 1 & 2", "load,load"),
]


def answer_prompt(text, caption, buttons, icon):
    for start, what in _RULES:
        if text.startswith(start):
            _connect(what)
    return None


def last_error_description(library):
    """The description VeskControl2_LastError holds now ("" for none)."""
    import ctypes
    description = ctypes.create_string_buffer(4096)
    library.VeskControl2_LastError(None, 0, description, 4096)
    return description.value.decode(errors="replace")


class PlainAndStrict(unittest.TestCase):
    """A plain and a strict object, in a home folder of the test's own; each
    closed after the test."""

    def setUp(self):
        self.home = temp_folder(self)
        os.environ["HOME"] = self.home
        self.vna = self.make()
        self.strict = self.make(strict=True)

    def make(self, strict=False):
        vna = VeskControl2.VeskVNA_2(strict=strict)
        self.addCleanup(vna.close)
        return vna


class OpenInstrument(PlainAndStrict):
    """The two on the virtual instrument, open and answering its prompts."""

    def setUp(self):
        super().setUp()
        self.assertEqual(self.vna.FND(), 1234)
        self.addCleanup(self.vna.CloseVNA)

    def make(self, strict=False):
        vna = super().make(strict)
        vna.set_message_callback(answer_prompt)
        return vna


class VeskControl2Test(unittest.TestCase):
    def setUp(self):
        self.home = temp_folder(self)
        os.environ["HOME"] = self.home
        self.vna = VeskControl2.VeskVNA_2()
        self.vna.set_message_callback(answer_prompt)

    def tearDown(self):
        self.vna.close()

    def open_with_plan(self):
        self.assertEqual(self.vna.FND(), 1234)
        self.assertEqual(self.vna.SetFreqPlan(50, 60, 51, -5, 15000), "OK")

    def test_whole_flow(self):
        vna = self.vna
        self.open_with_plan()
        for std in ("LOAD", "SHORT", "OPEN", "THRU"):
            self.assertEqual(vna.MeasCal("ALL", std), "OK")
        self.assertEqual(vna.AppCal("ALL"), "OK")
        self.assertEqual(vna.GetInfo("CALTYPE"), "12 Term")
        prompts = [text for _, text in vna.messages()]
        self.assertIn("Matched Load on Ports 1 & 2", prompts)

        cal = os.path.join(self.home, "two-port.cal")
        self.assertEqual(vna.SaveCal(cal), "OK")
        self.assertEqual(vna.InitVar(), "OK")
        self.assertEqual(vna.LoadCal(cal), "OK")

        _connect("attenuator:20")
        self.assertEqual(vna.Measure("ALL"), "OK")
        freq, s21 = vna.trace("S21", "LOGMAG")
        self.assertEqual(len(freq), 51)
        self.assertAlmostEqual(freq[0], 50e6)
        self.assertAlmostEqual(freq[-1], 3050e6)
        for value in s21:
            self.assertAlmostEqual(value, -20, delta=0.05)
        freq, s11 = vna.sparameter("S11")
        self.assertTrue(all(abs(v) < 0.01 for v in s11))
        # The text form carries the same numbers.
        text = vna.GetData("S21", "LOGMAG", 1).split(",")
        self.assertAlmostEqual(float(text[1]), s21[0], places=9)

        self.assertEqual(vna.SetLimits(1, "S21", 0, 7000, -20.5, -19.5), "OK")
        self.assertEqual(vna.TestLimits("S21", 0, 0, "LOGMAG"), "Pass")
        self.assertEqual(vna.SetLimits(1, "S21", 0, 7000, -30, -25), "OK")
        self.assertIn("MaxLimit =-25 Actual =", vna.TestLimits("S21", 0, 0, "LOGMAG"))
        self.assertEqual(vna.CloseVNA(), "OK")

    def test_exceptions_carry_the_error(self):
        vna = self.vna
        self.open_with_plan()
        with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
            vna.SetCWmode("abc", 101, 0, 1)
        self.assertEqual(caught.exception.number, 13)
        self.assertEqual(caught.exception.description, 'f = "abc": not a number (Type mismatch)')
        # A text answer is not a failure of the call.
        self.assertEqual(vna.SetFreqPlan("abc", 1, 101, 0, 1000), "Error (invalid value)")
        with self.assertRaises(TypeError):
            vna.GetInfo()

    def test_strict_mode_raises_on_failure_answers(self):
        strict = VeskControl2.VeskVNA_2(strict=True)
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            strict.Measure("S11")  # no instrument yet
        self.assertEqual(caught.exception.answer, "Error")
        self.assertEqual(strict.DLLVer(), "V1.5 Feb 2019")

    def test_after_close_the_instrument_methods_fail_and_say_why(self):
        with VeskControl2.VeskVNA_2(strict=True) as vna:
            vna.set_message_callback(answer_prompt)
            self.assertEqual(vna.FND(), 1234)
            self.assertEqual(vna.SetFreqPlan(50, 60, 51, -5, 15000), "OK")
            _connect("thru")
            self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
            self.assertEqual(vna.AppCal("S21"), "OK")
            self.assertEqual(vna.DoP1dBCal(0, 0, 1050), "OK")
            self.assertEqual(vna.CloseVNA(), "OK")
            # What a silent instrument would answer is no reading: a strict
            # script never takes "0" for the hardware serial.
            for call, answer in ((lambda: vna.DoP1dBCal(0, 0, 1050), "Error"),
                                 (vna.DoP1dBMeas, "No Response (P1dB Test)"),
                                 (vna.SetRXQ, "No Response"),
                                 (lambda: vna.GetInfo("STAT"), "E"),
                                 (lambda: vna.GetInfo("MODEL"), ""),
                                 (lambda: vna.GetInfo("HWSN"), "0"),
                                 (vna.SelectSigGen, ""), (vna.SelectP1dB, ""),
                                 (vna.SelectAMPM, "")):
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    call()
                self.assertEqual(caught.exception.answer, answer)
                self.assertEqual(caught.exception.reason, "no instrument is open (FND first)")
            self.assertEqual(vna.GetInfo("SN"), "1234")
            self.assertEqual(vna.GetInfo("CALTYPE"), "S21")

    def test_window_methods_without_windows_answer_at_once(self):
        # The test build of the library shows no windows: no exception, the
        # answer of a window closed unused.
        self.assertEqual(self.vna.FND(), 1234)
        self.assertEqual(self.vna.InsDiag(), "Tests not performed")
        self.assertIsNone(self.vna.SelectSaveMeas())

    def test_context_manager_closes_the_link(self):
        with VeskControl2.VeskVNA_2() as vna:
            self.assertEqual(vna.FND(), 1234)
        self.assertEqual(self.vna.CloseVNA(), "Error")

    def test_other_threads_are_refused(self):
        self.assertEqual(self.vna.FND(), 1234)
        caught = []

        def use():
            try:
                self.vna.GetInfo("SN")
            except VeskControl2.InterfaceRefused as e:
                caught.append(e.number)
        t = threading.Thread(target=use, daemon=True)
        t.start()
        t.join(60)
        self.assertFalse(t.is_alive(), "the other thread's call did not end in 60 s")
        self.assertEqual(caught, [-3])
        self.vna.CloseVNA()

    def test_unknown_thru_length_typed_through_the_input_callback(self):
        vna = self.vna
        self.open_with_plan()
        asked = []
        vna.set_input_callback(lambda prompt, title: asked.append(prompt) or None)
        vna.set_message_callback(
            lambda text, *rest: 6 if text.startswith("The estimated") else answer_prompt(text, *rest))
        _pairs = {"LOADP1SHORTP2": "load,short", "LOADP2SHORTP1": "short,load",
                  "SHORTP1OPENP2": "short,open", "OPENP1SHORTP2": "open,short", "THRU": "thru"}
        for std, what in _pairs.items():
            _connect(what)
            self.assertEqual(vna.MeasCal("ALLUT", std), "OK")
        # Cancel in the length box ends the calibration.
        self.assertEqual(vna.AppCal("ALLUT"), "Error")
        self.assertEqual(asked, ["Enter your unknown through appx. length (mm):"])
        self.assertEqual(vna.GetInfo("CALTYPE"), "UnCal")
        vna.CloseVNA()


if __name__ == "__main__":
    unittest.main()
