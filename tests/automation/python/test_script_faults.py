"""When the script itself goes wrong: a callback that raises or answers
nonsense, a box that repeats until stopped, close() from two threads,
integers past 64 bits, strict mode's failure answers, the smaller
promises of the guide (arguments named, other threads refused, a wrong
library, the module's names, the virtual instrument's hook), and a wrong
call named when it is made (a callback that cannot be called, a with
block on a closed object, an answer that is no reading and says why,
what the guide says of CW mode and of SetRef's "AUTO")."""

import enum
import gc
import math
import os
import pathlib
import subprocess
import sys
import tempfile
import threading
import unittest

import VeskControl2
from VeskControl2 import _methods

from test_veskcontrol2 import answer_prompt, last_error_description
from leftovers import temp_folder
from library_parameters import ENHANCE_KEYWORDS

_connect = VeskControl2.library.VeskControl2Sim_Connect

_UNKNOWN_THRU = {"LOADP1SHORTP2": "load,short", "LOADP2SHORTP1": "short,load",
                 "SHORTP1OPENP2": "short,open", "OPENP1SHORTP2": "open,short", "THRU": "thru"}
_LENGTH_PROMPT = "Enter your unknown through appx. length (mm):"
_EMPTY_MEMORY = ("no trace is stored in memory (SaveToMem first): the values read are not of"
                 " a stored trace (an empty memory reads -200 dB)")


class RelayError(Exception):
    """What a relay driver raises when a relay does not switch."""


class ScriptFaultsTest(unittest.TestCase):
    def setUp(self):
        self.home = temp_folder(self)
        os.environ["HOME"] = self.home
        self.vna = self.make()

    def make(self, strict=False):
        vna = VeskControl2.VeskVNA_2(strict=strict)
        self.addCleanup(vna.close)
        return vna

    def open_with_plan(self, vna):
        """The instrument open with a plan of 51 points and no calibration
        (the thread's state outlives the tests before)."""
        self.assertEqual(vna.FND(), 1234)
        self.addCleanup(_answer_of, vna.CloseVNA)
        self.assertEqual(vna.InitVar(), "OK")
        self.assertEqual(vna.SetFreqPlan(50, 60, 51, -5, 15000), "OK")

    def measure_unknown_thru_steps(self, vna):
        """The unknown-thru standards measured, the estimate answered No so
        that the length box is shown."""
        vna.set_message_callback(
            lambda text, *rest: 6 if text.startswith("The estimated") else None)
        for std, what in _UNKNOWN_THRU.items():
            _connect(what)
            self.assertEqual(vna.MeasCal("ALLUT", std), "OK")

    # ---- 1. A callback that raises or answers nonsense ----------------------
    def test_an_exception_in_the_message_callback_ends_the_call_in_every_mode(self):
        for strict in (False, True):
            with self.subTest(strict=strict):
                vna = self.make(strict)
                self.open_with_plan(vna)
                failure = RelayError("relay K3 did not close")

                def relay(text, caption, buttons, icon):
                    if text.startswith("Short Circuit on Ports 1 and 2"):
                        raise failure
                    return answer_prompt(text, caption, buttons, icon)
                vna.set_message_callback(relay)
                with self.assertRaises(RelayError) as caught:
                    vna.MeasCal("ALL", "SHORT")
                self.assertIs(caught.exception, failure)
                for std in ("LOAD", "OPEN", "THRU"):
                    self.assertEqual(vna.MeasCal("ALL", std), "OK")
                # The short was never measured: no calibration is made of it.
                self.assertEqual(_answer_of(vna.AppCal, "ALL"), "Error (incomplete cal)")
                self.assertEqual(vna.GetInfo("CALTYPE"), "UnCal")
                # With a callback that behaves the step goes through.
                vna.set_message_callback(answer_prompt)
                self.assertEqual(vna.MeasCal("ALL", "SHORT"), "OK")
                self.assertEqual(vna.MeasCal("ALL", "LOAD"), "OK")
                self.assertEqual(vna.MeasCal("ALL", "OPEN"), "OK")
                self.assertEqual(vna.MeasCal("ALL", "THRU"), "OK")
                self.assertEqual(vna.AppCal("ALL"), "OK")

    def test_a_callback_answer_that_is_no_button_ends_the_call(self):
        vna = self.vna
        self.open_with_plan(vna)
        cases = [("yes", TypeError), (1.0, TypeError), (True, TypeError), ([5], TypeError),
                 (99, ValueError), (-1, ValueError), (2 ** 70, ValueError)]
        for answer, error in cases:
            with self.subTest(answer=answer):
                seen = []

                def callback(text, caption, buttons, icon):
                    seen.append(text)
                    return answer
                vna.set_message_callback(callback)
                with self.assertRaisesRegex(error, r"message callback answered .*button number"):
                    vna.MeasCal("ALL", "LOAD")
                # One box, then the call ended.
                self.assertEqual(len(seen), 1)
        # A button or None is an answer (Cancel, or No, abandons the step).
        for answer, step in ((None, "OK"), (0, "OK"), (1, "Error"), (6, "Error")):
            vna.set_message_callback(lambda *box, a=answer: a)
            self.assertEqual(vna.MeasCal("ALL", "LOAD"), step)

    def test_an_input_callback_that_raises_or_answers_no_text_ends_the_call(self):
        vna = self.vna
        self.open_with_plan(vna)
        for answer in (ZeroDivisionError("relay"), 25, b"25"):
            with self.subTest(answer=answer):
                self.measure_unknown_thru_steps(vna)

                def length(prompt, title, a=answer):
                    if isinstance(a, Exception):
                        raise a
                    return a
                vna.set_input_callback(length)
                with self.assertRaises(ZeroDivisionError if isinstance(answer, Exception)
                                       else TypeError):
                    vna.AppCal("ALLUT")
                self.assertEqual(vna.GetInfo("CALTYPE"), "UnCal")
        # A text is an answer.
        self.measure_unknown_thru_steps(vna)
        vna.set_input_callback(lambda prompt, title: "1" if prompt == _LENGTH_PROMPT else "1")
        self.assertEqual(vna.AppCal("ALLUT"), "OK")
        self.assertEqual(vna.GetInfo("CALTYPE"), "12 Term (U/T)")

    def test_a_callback_outlives_the_object_that_set_it(self):
        # The callbacks are the thread's: a later object's call still finds
        # the one a closed (and collected) object set.
        seen = []
        first = VeskControl2.VeskVNA_2()
        first.set_message_callback(lambda text, *box: seen.append(text))
        first.close()
        del first
        gc.collect()
        self.open_with_plan(self.vna)
        self.assertEqual(self.vna.MeasCal("ALL", "LOAD"), "OK")
        self.assertEqual(seen, ["Matched Load on Ports 1 & 2"])

    # ---- 2. A box that repeats ----------------------------------------------
    def test_stop_request_ends_a_length_box_that_repeats(self):
        vna = self.vna
        self.open_with_plan(vna)
        self.measure_unknown_thru_steps(vna)
        vna.clear_messages()
        many = 12000
        asked = []
        enough = threading.Event()

        def flush_thru(prompt, title):
            asked.append(prompt)
            if len(asked) == many:
                enough.set()
            # Two answers the box refuses, in turn: the same one given again
            # would end the call at once.
            return "0" if len(asked) % 2 else "00"
        vna.set_input_callback(flush_thru)
        stopper = threading.Thread(target=lambda: enough.wait(60) and vna.request_stop(),
                                   daemon=True)
        stopper.start()
        with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
            vna.AppCal("ALLUT")
        stopper.join(60)
        self.assertFalse(stopper.is_alive(), "the stop was not requested in 60 s")
        self.assertEqual(caught.exception.number, 18)
        self.assertEqual(caught.exception.method, "AppCal")
        self.assertGreaterEqual(len(asked), many)
        kept = vna.messages()
        self.assertEqual(len(kept), 10000)
        self.assertEqual(kept[-1][1], _LENGTH_PROMPT)
        self.assertIn(len(kept) + vna.messages_dropped(), (len(asked), len(asked) + 1))
        self.assertEqual(vna.GetInfo("CALTYPE"), "UnCal")
        vna.clear_messages()
        self.assertEqual((vna.messages(), vna.messages_dropped()), ([], 0))

    # ---- 3. close() from two threads ----------------------------------------
    def test_close_from_two_threads_releases_the_object_once(self):
        for _ in range(2000):
            vna = VeskControl2.VeskVNA_2()
            # A thread whose partner never came (a Ctrl-C between the
            # starts) gives up after 60 s, a broken barrier.
            start = threading.Barrier(2, timeout=60)

            def close():
                start.wait()
                vna.close()
            threads = [threading.Thread(target=close, daemon=True) for _ in range(2)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(60)
                self.assertFalse(t.is_alive(), "close() did not end in 60 s")
        vna.close()
        for call in (vna.DLLVer, vna.messages, vna.clear_messages, vna.request_stop,
                     lambda: vna.trace("S21"), lambda: vna.set_message_callback(None)):
            with self.assertRaisesRegex(VeskControl2.InterfaceRefused, "closed"):
                call()

    # ---- 4. Integers past 64 bits -------------------------------------------
    def test_integers_beyond_what_the_argument_takes_raise_overflow(self):
        vna = self.vna
        self.open_with_plan(vna)
        self.assertEqual(vna.Measure("S21"), "No cal")
        for pnt in (2 ** 31, 2 ** 63 - 1, 2 ** 63, 2 ** 64, 2 ** 64 + 1, -2 ** 64, 2 ** 70,
                    10 ** 400, -10 ** 400):
            with self.subTest(pnt=pnt):
                with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
                    vna.GetData("S21", "LOGMAG", pnt)
                self.assertEqual((caught.exception.number, caught.exception.argument),
                                 (6, "Pnt"))
        # A number argument takes a double: past that, the same.
        with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
            vna.SetCWmode(10 ** 400, 101, 0, 1)
        self.assertEqual((caught.exception.number, caught.exception.argument), (6, "f"))
        self.assertEqual(vna.GetData("S21", "LOGMAG", 51).count(","), 1)

    # ---- 5. Strict mode's failure answers -----------------------------------
    def test_strict_mode_raises_on_every_documented_failure_answer(self):
        """Every answer the methods document that reports a failure raises,
        through the real call path; those that report a result do not."""
        results = {"OK", "Pass", "0", "Tests completed", "V1.5 Feb 2019", "x,value",
                   "x,value,point", "x,value,bandwidth,point", "low Hz,high Hz,min,max",
                   "MHz, dBm, ", "<Hz> MaxLimit =<limit> Actual =<value> ", "... MinLimit ...",
                   "Male", "Female", "Free", "Positive", "Negative", "True", "?", "AUTO", "ON",
                   "OFF", "S11", "S21", "S12", "S22", "ALL", "RAW", "S11+S21", "LOGMAG",
                   ","}
        strict = self.make(strict=True)
        walked = set()
        for method in _methods.METHODS:
            if method.name in ("FND", "FNDSN") or method.answers == "None":
                continue  # a serial number, or nothing
            for answer in _quoted(method.answers):
                fails = answer not in results
                walked.add((method.name, answer))
                with self.subTest(method=method.name, answer=answer):
                    self.assertEqual(_methods.is_failure(method.name, answer), fails)
                    strict._invoke = lambda slot, args, a=answer: a
                    call = getattr(strict, method.name)
                    # Measure's keyword is checked before the call in strict mode.
                    args = ["S21" if method.name == "Measure" else "X"] * len(method.args)
                    if fails:
                        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                            call(*args)
                        self.assertEqual(caught.exception.answer, answer)
                        # Compared without case.
                        self.assertTrue(_methods.is_failure(method.name, answer.swapcase()))
                    else:
                        self.assertEqual(call(*args), answer)
        self.assertIn(("SetRef", "No Cal"), walked)
        # Every entry of the table is some method's documented answer.
        for start, methods in _methods.FAILURE_ANSWERS:
            with self.subTest(entry=start):
                self.assertTrue(any(answer.casefold().startswith(start.casefold())
                                    if start else answer == ""
                                    for name, answer in walked
                                    if methods is None or name in methods))
        # A violation report and the error flag's value are results.
        strict._invoke = lambda slot, args: "1000000 MaxLimit =-25 Actual =-20 "
        self.assertTrue(strict.TestLimits("S21", 0, 0, "LOGMAG").startswith("1000000"))
        strict._invoke = lambda slot, args: "Error"
        self.assertEqual(strict.GetInfo("ERRFLAG"), "Error")
        with self.assertRaises(VeskControl2.FailureAnswer):
            strict.GetInfo("NOSUCHKEY")

    def test_strict_mode_raises_on_failure_answers_of_the_instrument(self):
        strict = self.make(strict=True)
        plain = self.vna
        self.open_with_plan(plain)
        # A plan no standard was measured on.
        self.assertEqual(plain.SetFreqPlan(100, 50, 41, -5, 15000), "OK")
        cases = [
            ("SetRef", ("S11", "AUTO"), "No Cal"),
            ("Measure", ("S11",), "No cal"),
            ("AppMemMath", ("S21", "/"), "No Memory"),
            ("SetTrig", ("free",), "Invalid argument"),
            ("SetCWmode", (9000, 101, 0, 1), "Invalid Frq parameter"),
            ("GetInfo", ("NOSUCHKEY",), "Error"),
            ("AppCal", ("ALL",), "Error (incomplete cal)"),
            ("DoP1dBMeas", (), "No cal"),
            ("DoAMPMMeas", (0,), "No calibration (AM to PM)"),
        ]
        for name, args, answer in cases:
            with self.subTest(method=name, args=args):
                self.assertEqual(getattr(plain, name)(*args), answer)
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    getattr(strict, name)(*args)
                self.assertEqual(caught.exception.answer, answer)

    def test_a_refused_argument_is_named_in_strict_mode(self):
        strict = self.make(strict=True)
        self.open_with_plan(self.vna)
        cases = [
            ("GetData", ("S21", "LOGMAG", 52), "Error", "Pnt = 52: "),
            ("SetFreqPlan", (1000, 1, 101, 7, 1000), "Error (invalid value)", "P = 7: "),
            ("GetData", ("S33", "REAL", 1), "Error", "para = \"S33\": "),
            ("LoadCal", ("/nonexistent-folder/missing.cal",), "Error",
             "Cannot read /nonexistent-folder/missing.cal: "),
        ]
        for name, args, answer, reason in cases:
            with self.subTest(method=name, args=args):
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    getattr(strict, name)(*args)
                self.assertEqual(caught.exception.answer, answer)
                self.assertTrue(caught.exception.reason.startswith(reason),
                                caught.exception.reason)
                self.assertIn(caught.exception.reason, str(caught.exception))
        # Every failure text carries its own reason, never the last call's.
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            strict.SetTrig("free")
        self.assertEqual(caught.exception.reason,
                         'para = "free": not Free, Positive or Negative, written exactly so')

    def test_a_reason_is_its_own_calls_and_keeps_its_why(self):
        strict = self.make(strict=True)
        self.open_with_plan(self.vna)
        cases = [
            ("SetEnhance", ("AVER", 0), "k = 0: AVER takes 1 to 254 averages"),
            # The keywords as SetEnhance's table lists them.
            ("SetEnhance", ("XYZ", 1), 'para = "XYZ": not %s or %s'
             % (", ".join(ENHANCE_KEYWORDS[:-1]), ENHANCE_KEYWORDS[-1])),
            ("GetInfo", ("FOO",), 'para = "FOO": not a keyword of GetInfo'),
            ("SaveCal", (self.home,), "Cannot save %s: it is a folder, not a plain file"
             % _shown_name(self.home)),
            # A long value is quoted by its start: the why after it stays.
            ("SetFreqPlan", (1000, 1, "x" * 100000, 0, 1000),
             'i = "%s..." (100000 bytes): not a number (Type mismatch)' % ("x" * 64)),
        ]
        for name, args, reason in cases:
            with self.subTest(method=name):
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    getattr(strict, name)(*args)
                self.assertEqual(caught.exception.reason, reason)
        # A call that succeeds, a trace's included, leaves no reason behind.
        _connect("thru")
        for call, args in (("MeasCal", ("S21", "THRU")), ("AppCal", ("S21",)),
                           ("Measure", ("S21",)), ("SaveToMem", ("S21",))):
            self.assertEqual(getattr(strict, call)(*args), "OK")
        for call in (lambda: strict.DLLVer(), lambda: strict.trace("S21", memory=True),
                     lambda: strict.sparameter("S21", memory=True)):
            with self.assertRaises(VeskControl2.FailureAnswer):
                strict.SetEnhance("AVER", 0)
            call()
            self.assertIsNone(VeskControl2._refusal())

    def test_a_measurement_asked_for_from_a_callback_says_why_it_is_not_made(self):
        """Re-entered from a box of a running call, Measure answers empty text
        with its reason, other methods are refused (-4), and the running
        call keeps its own reason: SelectCal's box shows the file's."""
        strict = self.make(strict=True)
        self.open_with_plan(strict)
        strict.set_message_callback(answer_prompt)
        self.assertEqual(strict.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(strict.AppCal("S21"), "OK")
        cut = os.path.join(self.home, "cut.cal")
        self.assertEqual(strict.SaveCal(cut), "OK")
        with open(cut, "r+b") as f:
            f.truncate(os.path.getsize(cut) // 2)
        inner = []

        def measure(text, *rest):
            for call in (lambda: strict.Measure("S21"), lambda: strict.GetInfo("AVERSET")):
                try:
                    inner.append(call())
                except VeskControl2.VeskControl2Error as e:
                    inner.append((type(e).__name__, e.number, getattr(e, "reason", None)))
            return None
        strict.set_message_callback(measure)
        self.addCleanup(strict.set_message_callback, None)
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            strict.SelectCal(cut)
        self.assertEqual(caught.exception.answer, "Error")
        self.assertTrue(caught.exception.reason.startswith(
            "Cannot load %s: the file ends" % _shown_name(cut)), caught.exception.reason)
        running = ("a call of this thread is still running; a measurement asked for from its "
                   "callback is not made")
        self.assertEqual(inner[:2], [("FailureAnswer", None, running),
                                     ("InterfaceRefused", -4, None)])

    def test_strict_mode_raises_where_nothing_asked_for_was_done(self):
        strict = self.make(strict=True)
        self.open_with_plan(self.vna)
        # A window method without a display did nothing.
        for name, args, answer in (("SaveCal", ("?",), "OK"), ("SelectCal", ("?",), "OK"),
                                   ("LoadCal", ("?",), "OK"), ("SelectSaveMeas", (), None),
                                   ("InsDiag", (), "Tests not performed")):
            with self.subTest(method=name):
                self.assertEqual(getattr(self.vna, name)(*args), answer)
                with self.assertRaises(VeskControl2.InterfaceRefused) as caught:
                    getattr(strict, name)(*args)
                self.assertEqual((caught.exception.number, caught.exception.method),
                                 (-5, name))
        # A plan outside the calibrated span is not taken: the old one stays.
        self.vna.set_message_callback(answer_prompt)
        self.assertEqual(self.vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(self.vna.AppCal("S21"), "OK")
        for plan, box in (((10, 60, 51, -5, 15000), "Start frequency outside"),
                          ((50, 70, 51, -5, 15000), "Stop frequency outside")):
            with self.subTest(plan=plan):
                self.assertEqual(self.vna.SetFreqPlan(*plan), "OK")
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    strict.SetFreqPlan(*plan)
                self.assertEqual(caught.exception.answer, "OK")
                self.assertTrue(caught.exception.box.startswith(box))
                self.assertIn("outside existing calibration span", str(caught.exception))
                self.assertEqual(strict.GetInfo("FREQPLAN").split(",")[:2],
                                 ["50000000", "3050000000"])
        # Inside the span it is a success, whatever boxes were shown before.
        self.assertEqual(strict.SetFreqPlan(100, 50, 41, -5, 15000), "OK")
        self.vna.clear_messages()
        self.assertEqual(strict.SetFreqPlan(50, 60, 51, -5, 15000), "OK")

    def test_strict_mode_takes_a_value_read_back_as_a_value(self):
        strict = self.make(strict=True)
        self.open_with_plan(strict)
        # A kit's name is the user's text, even one that reads like a failure.
        for name in ("Invalid 3.5mm", "Error kit", "No Response"):
            with self.subTest(name=name):
                self.assertEqual(strict.SetKit(name, "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                               "False", "", "False", ""), "OK")
                self.assertEqual(strict.GetInfo("CALKIT1"), name)
                self.assertEqual(strict.GetInfo("calkit1"), name)
        # The keyword is compared as the library compares it: a padded one,
        # or one Python alone would read as ERRFLAG, is unknown and fails.
        self.assertEqual(strict.ResetErr(), "OK")
        self.assertEqual(strict.GetInfo("errflag"), "OK")
        for keyword in (" ERRFLAG", "ERRFLAG ", "\tCALKIT1", "ERR\ufb02AG", "CALKIT3"):
            with self.subTest(keyword=keyword):
                self.assertEqual(self.vna.GetInfo(keyword), "Error")
                with self.assertRaises(VeskControl2.FailureAnswer):
                    strict.GetInfo(keyword)

    def test_measures_way_out_of_no_calibration_works_for_raw_too(self):
        """Measure's refusals name the calls that put a calibration in force
        and say that RAW needs one as well; taken (a response calibration
        will do), RAW measures the receivers."""
        strict = self.make(strict=True)
        self.open_with_plan(self.vna)
        for para, answer in (("S21", "No cal"), ("RAW", "No Calibration (Measure All)")):
            with self.subTest(para=para):
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    strict.Measure(para)
                self.assertEqual(caught.exception.answer, answer)
                self.assertIn("LoadCal, SelectCal, or MeasCal and AppCal first",
                              caught.exception.reason)
                self.assertRegex(caught.exception.reason, "RAW measurement needs one.*any type")
        _connect("thru")
        self.assertEqual(self.vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(self.vna.AppCal("S21"), "OK")
        self.assertEqual(strict.Measure("RAW"), "OK")
        point = [float(v) for v in strict.GetData("RAWDATA", "", 2).split(",")]
        self.assertEqual(len(point), 17)
        self.assertTrue(any(point[1:]), point)

    # ---- 6. Text arguments --------------------------------------------------
    def test_a_nul_in_a_text_argument_is_refused_naming_it(self):
        vna = self.vna
        self.open_with_plan(vna)
        folder = tempfile.mkdtemp(dir=self.home)
        d = folder + os.sep
        for call, position, argument in (
                (lambda: vna.SaveCal(d + "y.cal\x00.bak"), 1, "FileName"),
                (lambda: vna.LoadCal(d + "y.cal\x00x"), 1, "FileName"),
                (lambda: vna.SaveCal(os.fsencode(d) + b"y.cal\x00.bak"), 1, "FileName"),
                (lambda: vna.SaveKit(d + "k\x00", 1), 1, "FileName"),
                (lambda: vna.GetInfo("SN\x00"), 1, "para"),
                (lambda: vna.SetEnhance("AVER", "2\x000"), 2, "k"),
                (lambda: vna.trace("S21\x00x"), 1, "para"),
                (lambda: vna.trace("S21", "LOGMAG\x00"), 2, "fmt")):
            with self.subTest(argument=argument, position=position):
                with self.assertRaisesRegex(ValueError, r"\(\) argument %d \(%s\): embedded null"
                                            % (position, argument)):
                    call()
        self.assertEqual(os.listdir(folder), [])

    def test_a_text_argument_takes_texts_and_file_names_only(self):
        """Anything else raises TypeError naming the argument, in the working
        folder nothing is written; a number stands only where the argument
        takes a text or a number."""
        vna = self.vna
        self.open_with_plan(vna)
        work = tempfile.mkdtemp(dir=self.home)
        self.addCleanup(os.chdir, os.getcwd())
        os.chdir(work)
        kit = ("Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "False", "", "False", "")
        for call, position, argument, what in (
                (lambda: vna.SaveCal([1]), 1, "FileName", r"\[1\], of type list"),
                (lambda: vna.SaveKit(object(), 1), 1, "FileName",
                 r"<object object at 0x\w+>, of type object"),
                (lambda: vna.SetKit({}, *kit), 1, "name", r"\{\}, of type dict"),
                (lambda: vna.SaveCal(True), 1, "FileName", r"True, a truth value"),
                (lambda: vna.Measure(True), 1, "para", r"True, a truth value"),
                (lambda: vna.SaveCal(7), 1, "FileName", r"7, a number"),
                (lambda: vna.GetData("S21", 2.5, 1), 2, "MeasType", r"2.5, a number"),
                (lambda: vna.SetEnhance("DEM1", ["x.s2p"]), 2, "k",
                 r"\['x.s2p'\], of type list")):
            with self.subTest(argument=argument, position=position, what=what):
                with self.assertRaisesRegex(TypeError, r"\(\) argument %d \(%s\) is %s; give a "
                                            % (position, argument, what)):
                    call()
        self.assertEqual(os.listdir(work), [])
        # Texts, file names as bytes or path objects, and numbers where a
        # number may stand are taken.
        path = pathlib.Path(work, "plan.cal")
        self.assertEqual(vna.SaveCal(path), "OK")
        self.assertEqual(vna.LoadCal(os.fsencode(path)), "OK")
        self.assertEqual(vna.SetEnhance("AVER", 4), "OK")
        self.assertEqual(vna.SetLimits(1, "S21", 100, 200, -20, -5), "OK")
        self.assertEqual(vna.SetRef("S21", 0.5), "0")
        # A flag text takes a truth value: True reads the named load data.
        self.assertEqual(vna.SetKit("K", *kit[:11], False, "", False, ""), "OK")
        self.assertEqual(vna.SetKit("K", *kit[:11], True, "absent.dat", False, ""), "Error")
        self.assertEqual(os.listdir(work), ["plan.cal"])

    def test_a_str_subclass_goes_as_its_text_not_its_str(self):
        """A str whose str() says something else (an enumeration's member)
        names the file its text names, as open() takes it, and is the
        keyword its text is."""
        class Files(str, enum.Enum):
            PLAN = "plan.cal"

        class Keyword(str, enum.Enum):
            CALTYPE = "CALTYPE"
        vna = self.vna
        self.open_with_plan(vna)
        work = tempfile.mkdtemp(dir=self.home)
        self.addCleanup(os.chdir, os.getcwd())
        os.chdir(work)
        self.assertEqual(vna.SaveCal(Files.PLAN), "OK")
        self.assertEqual(os.listdir(work), ["plan.cal"])
        self.assertEqual(vna.GetInfo(Keyword.CALTYPE), "UnCal")

    def test_a_bytes_file_name_is_the_systems_own(self):
        vna = self.vna
        self.open_with_plan(vna)
        folder = tempfile.mkdtemp(dir=self.home)
        home = os.fsencode(folder) + b"/"
        # Not valid UTF-8: named as bytes, or as the str os.fsdecode makes of them.
        for name in (b"x.cal", b"caf\xe9.cal", os.fsdecode(b"na\xefve.cal")):
            with self.subTest(name=name):
                path = home + name if isinstance(name, bytes) else os.fsdecode(home) + name
                self.assertEqual(vna.SaveCal(path), "OK")
                self.assertTrue(os.path.isfile(path))
                self.assertEqual(vna.LoadCal(path), "OK")
        self.assertEqual(sorted(os.listdir(os.fsencode(folder))),
                         [b"caf\xe9.cal", b"na\xefve.cal", b"x.cal"])

    def test_a_file_name_in_a_reason_is_shown_printably(self):
        """Control characters and bytes that are not UTF-8 in a name reach
        the reason as '?', never raw and never as U+FFFD; letters of any
        script stay as they are."""
        strict = self.make(strict=True)
        self.open_with_plan(self.vna)
        home = os.fsencode(self.home) + b"/"
        for name, shown in ((b"esc\x1b[31mred.cal", "esc?[31mred.cal"),
                            (b"two\nlines\r.cal", "two?lines?.cal"),
                            (b"caf\xe9.cal", "caf?.cal"),
                            (b"\xc2\x9b2J.cal", "?2J.cal"),
                            ("caf\u00e9.cal".encode(), "caf\u00e9.cal")):
            with self.subTest(name=name):
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    strict.LoadCal(home + name)
                self.assertEqual(caught.exception.reason, "Cannot read %s: File not found"
                                 % _shown_name("%s/%s" % (self.home, shown), len(home + name)))

    def test_a_long_documents_folder_is_named_by_its_start(self):
        """A documents folder's name of 5,000 bytes is named by its first
        256 and its length when it cannot be made."""
        documents = os.path.join(self.home, *(["d" * 250] * 20))
        os.makedirs(os.path.join(self.home, ".config"))
        with open(os.path.join(self.home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOCUMENTS_DIR="%s"\n' % documents)
        with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
            self.vna.FND()
        self.assertIn("Cannot create folder %s... (%d bytes): " % (documents[:256], len(documents)),
                      str(caught.exception))
        self.assertLess(len(str(caught.exception)), 1024)

    # ---- 7. Smaller promises ------------------------------------------------
    def test_trace_arguments_are_named(self):
        vna = self.vna
        # The library trims nothing and capitalises ASCII only: " S11" and
        # "\u017f11" (whose str.upper() is "S11") are no parameter to it.
        for call, position, argument in ((lambda: vna.trace("S99"), 1, "para"),
                                         (lambda: vna.trace("S21", "LOUDNESS"), 2, "fmt"),
                                         (lambda: vna.trace(" S11", "LOGMAG"), 1, "para"),
                                         (lambda: vna.trace("\u017f11", "LOGMAG"), 1, "para"),
                                         (lambda: vna.trace("s11", " LOGMAG"), 2, "fmt"),
                                         (lambda: vna.sparameter("S99"), 1, "para")):
            with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
                call()
            e = caught.exception
            self.assertEqual((e.number, e.position, e.argument), (13, position, argument))
            self.assertRegex(str(e), r"^(trace|sparameter), argument %d \(%s = "
                             % (position, argument))
        for call, argument in ((lambda: vna.trace(None), "para"),
                               (lambda: vna.trace("S21", None), "fmt"),
                               (lambda: vna.sparameter(None), "para"),
                               (lambda: vna.trace(21), "para")):
            with self.assertRaisesRegex(TypeError, r"argument \d \(%s\) is " % argument):
                call()
        self.open_with_plan(vna)
        with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
            vna.SetEnhance("AVER", math.nan)
        self.assertEqual(caught.exception.argument, "k")

    def test_the_library_names_the_argument_it_cannot_convert(self):
        """Every number is converted by the library's one routine, which
        names the argument, its value and the rule; the package takes the
        argument from that, for every whole-number argument of the table."""
        vna = self.vna
        for method in VeskControl2.METHODS:
            for position, arg in enumerate(method.args, 1):
                if arg.kind != _methods.INT16:
                    continue
                with self.subTest(method=method.name, argument=arg.name):
                    args = ["abc" if a is arg else "" if a.kind == _methods.TEXT else 1
                            for a in method.args]
                    with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
                        getattr(vna, method.name)(*args)
                    e = caught.exception
                    self.assertEqual((e.number, e.position, e.argument),
                                     (13, position, arg.name))
                    self.assertEqual(e.description,
                                     '%s = "abc": not a number (Type mismatch)' % arg.name)
        self.open_with_plan(vna)
        # A number inside a text names the text and its field; NaN is no
        # finite number whatever the argument converts to.
        with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
            vna.SetEnhance("TDTIME", "nan,5")
        self.assertEqual((caught.exception.number, caught.exception.argument), (13, "k"))
        self.assertEqual(caught.exception.description,
                         'k = "nan,5": t1 = "nan": not a number (Type mismatch)')
        strict = self.make(strict=True)
        for call, reason in (
                (lambda: strict.SetFreqPlan(50, 60, math.nan, -5, 15000),
                 "i = NaN: not a finite number"),
                (lambda: strict.SetFreqPlan(math.nan, 60, 51, -5, 15000),
                 "Fstart = NaN: not a finite number"),
                (lambda: strict.ZConversion(-50, 50, 0, 0, 0, 0, 0, 0, 0, 0),
                 "ZoNew = 50: ZoOld + ZoNew is 0 ohm, and the conversion divides by it")):
            with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                call()
            self.assertEqual(caught.exception.reason, reason)
        # Past a double, the package names it in the same words.
        with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
            vna.SetCWmode(10 ** 400, 101, 0, 1)
        self.assertRegex(caught.exception.description, r"^f = 1000.*: beyond a 64-bit float "
                                                       r"\(Overflow\)$")

    def test_another_threads_object_refuses_messages_and_callbacks(self):
        vna = self.vna
        refused = {}

        def use():
            for name, call in (("set_message_callback", lambda: vna.set_message_callback(None)),
                               ("set_input_callback", lambda: vna.set_input_callback(None)),
                               ("messages", vna.messages),
                               ("messages_dropped", vna.messages_dropped),
                               ("clear_messages", vna.clear_messages)):
                try:
                    call()
                    refused[name] = None
                except VeskControl2.InterfaceRefused as e:
                    refused[name] = (e.number, e.method)
        t = threading.Thread(target=use, daemon=True)
        t.start()
        t.join(60)
        self.assertFalse(t.is_alive(), "the calls did not end in 60 s")
        self.assertEqual(refused, {name: (-3, name) for name in refused})
        self.assertEqual(len(refused), 5)

    def test_a_library_that_is_not_this_one_fails_the_import_naming_it(self):
        other = loaded_library("libc")
        run = subprocess.run([sys.executable, "-c", "import VeskControl2"],
                             env=dict(os.environ, VESKCONTROL2_LIBRARY=other),
                             capture_output=True, text=True, timeout=120)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("OSError", run.stderr)
        self.assertIn(other, run.stderr)
        self.assertIn("not the VeskControl2 library: no VeskControl2_InterfaceVersion",
                      run.stderr)
        self.assertNotIn("AttributeError", run.stderr)

    def test_the_module_shows_only_its_own_names(self):
        public = {name for name in dir(VeskControl2) if not name.startswith("_")}
        self.assertEqual(public, set(VeskControl2.__all__) - {"__version__"})

    def test_the_instruments_hook_takes_text_and_refuses_what_it_does_not_know(self):
        vna = self.vna
        self.open_with_plan(vna)
        for what in ("load", "short", "open", "load,short", "open,open", "thru", "line:100",
                     "attenuator:6", "open-ports", b"load,load"):
            with self.subTest(what=what):
                self.assertEqual(_connect(what), 1)
        # What is connected is what is measured: a 20 dB pad after a
        # response calibration on the thru.
        _connect("thru")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        _connect("attenuator:20")
        self.assertEqual(vna.Measure("S21"), "OK")
        pad = float(vna.GetData("S21", "LOGMAG", 10).split(",")[1])
        self.assertAlmostEqual(pad, -20, delta=0.1)
        for what in ("Load,Load", "load,load,load", "resistor", ""):
            with self.subTest(what=what):
                with self.assertRaisesRegex(ValueError, "not a description it knows"):
                    _connect(what)
        with self.assertRaises(Exception):
            _connect(None)

    # ---- 8. Named when made, and answers that are no reading ---------------
    def test_a_callback_that_cannot_be_called_is_refused_when_set(self):
        vna = self.vna
        self.open_with_plan(vna)
        boxes = []
        vna.set_message_callback(lambda text, *rest: boxes.append(text))
        vna.set_input_callback(lambda prompt, title: None)
        for setter, value in (("set_message_callback", 42), ("set_message_callback", "x"),
                              ("set_message_callback", [print]), ("set_input_callback", "x"),
                              ("set_input_callback", 3.5), ("set_input_callback", object())):
            with self.subTest(setter=setter, value=value):
                with self.assertRaises(TypeError) as caught:
                    getattr(vna, setter)(value)
                self.assertIn("%s() argument 1 (func)" % setter, str(caught.exception))
                self.assertIn(repr(value)[:20], str(caught.exception))
        # The callback set before stays: the box of a thru step reaches it.
        _connect("thru")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(boxes, ["Connect Through"])
        # None and any callable are taken.
        vna.set_message_callback(None)
        vna.set_input_callback(None)

        class Relay:
            def __call__(self, *box):
                return None
        vna.set_message_callback(Relay())

    # With on a closed object.
    def test_a_with_block_on_a_closed_object_is_refused_as_it_enters(self):
        vna = self.make()
        vna.close()
        ran = []
        with self.assertRaises(VeskControl2.InterfaceRefused) as caught:
            with vna:
                ran.append(True)
        self.assertEqual(ran, [])
        self.assertEqual(caught.exception.number, -7)
        self.assertEqual(caught.exception.method, "with")
        self.assertIn(repr(vna), str(caught.exception))
        self.assertIn("is closed (close() was called)", str(caught.exception))
        # An open one enters and leaves as before.
        with self.make() as open_one:
            self.assertEqual(open_one.DLLVer(), "V1.5 Feb 2019")

    # Integers past 64 bits.
    def test_an_integer_past_64_bits_is_quoted_as_the_library_read_it(self):
        """The exception, strict mode's reason and the library's last error
        quote the double the library got, one way; the argument names the
        integer given."""
        vna = self.vna
        self.open_with_plan(vna)
        strict = self.make(strict=True)
        library = VeskControl2.library
        for value in (2 ** 64, 2 ** 64 + 1, -(2 ** 64) - 3, 2 ** 63, 10 ** 20 + 7, 2 ** 1000):
            rounded = "%.15G" % float(value)
            with self.subTest(value=value):
                with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
                    vna.GetData("S21", "LOGMAG", value)
                self.assertEqual((caught.exception.number, caught.exception.argument), (6, "Pnt"))
                self.assertEqual(caught.exception.description,
                                 "Pnt = %s: outside -32768 to 32767, a 16-bit whole number"
                                 " (Overflow)" % rounded)
                self.assertEqual(last_error_description(library), caught.exception.description)
                with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
                    vna.SetCWmode(1000, value, 0, 1)
                self.assertIn("i = %s: outside -2147483648 to 2147483647" % rounded,
                              caught.exception.description)
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    strict.SetFreqPlan(1000, 1, value, 0, 1000)
                self.assertEqual(caught.exception.answer, "Error (invalid value)")
                self.assertTrue(caught.exception.reason.startswith("i = %s: " % rounded),
                                caught.exception.reason)
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    strict.SetRef("S21", value)
                self.assertTrue(caught.exception.reason.startswith("k = %s: " % rounded),
                                caught.exception.reason)
                self.assertEqual(last_error_description(library), caught.exception.reason)
        # Within 64 bits the library has the integer itself.
        with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
            vna.GetData("S21", "LOGMAG", 2 ** 63 - 1)
        self.assertIn("Pnt = 9223372036854775807: ", caught.exception.description)

    # A number beyond a double, written out.
    def test_a_text_number_beyond_a_double_is_a_number_out_of_range(self):
        vna = self.vna
        self.open_with_plan(vna)
        strict = self.make(strict=True)
        rows = (
            # (text, the reason's rule)
            ("1e400", "beyond a 64-bit float (Overflow)"),
            ("-1E+400", "beyond a 64-bit float (Overflow)"),
            (" 2.5e99999 ", "beyond a 64-bit float (Overflow)"),
            ("1e400x", "not True, False or a number (Type mismatch)"),
            ("maybe", "not True, False or a number (Type mismatch)"),
        )
        for text, rule in rows:
            with self.subTest(text=text):
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    strict.SetSysZo(75, text)
                self.assertEqual(caught.exception.reason, 'ExMatch = "%s": %s' % (text, rule))
                self.assertEqual(vna.GetInfo("SYSZO"), "50")
        # Where a number is wanted, the same words and error 6.
        with self.assertRaises(VeskControl2.VeskControl2Error) as caught:
            vna.SetCWmode("1e400", 101, 0, 1)
        self.assertEqual((caught.exception.number, caught.exception.argument), (6, "f"))
        self.assertEqual(caught.exception.description,
                         'f = "1e400": beyond a 64-bit float (Overflow)')

    # Answers that are no reading.
    def test_the_values_of_an_empty_memory_come_with_a_reason(self):
        vna = self.vna
        self.open_with_plan(vna)
        strict = self.make(strict=True)
        self.assertEqual(vna.GetMem("S21", "LOGMAG", 1), "50000000,-200")
        x, y = vna.trace("S21", "LOGMAG", memory=True)
        self.assertEqual((len(x), set(y)), (51, {-200}))
        reads = (
            ("GetMem", lambda: strict.GetMem("S21", "LOGMAG", 1), "50000000,-200"),
            ("trace", lambda: strict.trace("S21", "LOGMAG", memory=True), None),
            ("sparameter", lambda: strict.sparameter("S22", memory=True), None),
        )
        for method, read, answer in reads:
            with self.subTest(method=method):
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    read()
                self.assertEqual(caught.exception.method, method)
                self.assertEqual(caught.exception.reason, _EMPTY_MEMORY)
                if answer is not None:
                    self.assertEqual(caught.exception.answer, answer)
                else:
                    # The numbers stand: those the call answers otherwise.
                    x, values = caught.exception.answer
                    self.assertEqual(len(x), 51)
                    self.assertEqual(set(abs(v) for v in values),
                                     {0} if method == "sparameter" else {200})
                    self.assertIn("%s answered 51 points" % method, str(caught.exception))
        # The corrected trace is no memory: its reason is another's.
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            strict.trace("S21", "LOGMAG")
        self.assertTrue(caught.exception.reason.startswith("nothing measured"))
        # Once a trace is stored, none.
        _connect("thru")
        for call, args in (("MeasCal", ("S21", "THRU")), ("AppCal", ("S21",)),
                           ("Measure", ("S21",)), ("SaveToMem", ("S21",))):
            self.assertEqual(getattr(vna, call)(*args), "OK")
        self.assertEqual(strict.GetMem("S21", "LOGMAG", 1), vna.GetMem("S21", "LOGMAG", 1))
        strict.trace("S21", "LOGMAG", memory=True)
        strict.sparameter("S21", memory=True)
        # The memory of a parameter never stored is empty still, whatever
        # another's store did.
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            strict.sparameter("S22", memory=True)
        self.assertEqual(caught.exception.reason,
                         'no S22 trace is stored in memory (SaveToMem("S22") first; the store of'
                         ' another parameter leaves it empty): the values read are not of a'
                         ' stored trace (an empty memory reads -200 dB)')

    def test_a_conversion_into_or_out_of_0_ohm_says_why(self):
        vna = self.vna
        strict = self.make(strict=True)
        rows = (
            ((50, 0, 0, 0, 0, 0, 0, 0, 0, 0), "1,0,0,0,0,0,1,0", "ZoNew = 0"),
            ((50, 0, 0.3, 0.1, 0.5, 0, 0.5, 0, -0.2, 0), "1,0,0,0,0,0,1,0", "ZoNew = 0"),
            ((0, 50, 0.2, 0, 0, 0, 0, 0, 0, 0), "-1,0,0,0,0,0,-1,0", "ZoOld = 0"),
            ((0.0, 75, 0, 0, 0.9, 0, 0.9, 0, 0, 0), "-1,0,0,0,0,0,-1,0", "ZoOld = 0"),
        )
        for args, answer, named in rows:
            with self.subTest(args=args):
                self.assertEqual(vna.ZConversion(*args), answer)
                with self.assertRaises(VeskControl2.FailureAnswer) as caught:
                    strict.ZConversion(*args)
                self.assertEqual(caught.exception.answer, answer)
                self.assertEqual(caught.exception.reason,
                                 "%s: 0 ohm is no reference impedance: the answer is the same"
                                 " whatever the S-parameters" % named)
        # Between two impedances other than 0: no reason.
        self.assertEqual(strict.ZConversion(50, 75, 0, 0, 0, 0, 0, 0, 0, 0),
                         "-0.2,0,0,0,0,0,-0.2,0")

    # The virtual instrument's descriptions.
    def test_a_device_without_its_number_is_no_description(self):
        vna = self.vna
        self.open_with_plan(vna)
        _connect("thru")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        _connect("attenuator:20")
        for what in ("line:abc", "attenuator:", "line:", "attenuator:x", "line:100ps",
                     "line:1e400", "attenuator:nan", "line:1,2", b"attenuator:"):
            with self.subTest(what=what):
                with self.assertRaises(ValueError) as caught:
                    _connect(what)
                self.assertIn("VeskControl2Sim_Connect(%r)" % (what,), str(caught.exception))
        # Nothing of them was connected: the pad is still there.
        self.assertEqual(vna.Measure("S21"), "OK")
        pad = float(vna.GetData("S21", "LOGMAG", 10).split(",")[1])
        self.assertAlmostEqual(pad, -20, delta=0.1)
        # Numbers in their other forms are taken.
        for what in ("line: 100", "line:1e2", "attenuator:6.5", "attenuator:+3", "line:-.5"):
            with self.subTest(what=what):
                self.assertEqual(_connect(what), 1)

    # What the guide says.
    def on_own_thread(self, work):
        """work(vna) on a thread of its own, whose state (the amplifier
        tests' calibrations included) goes with it; what it raised, raised
        here."""
        failed = []

        def run():
            try:
                vna = VeskControl2.VeskVNA_2()
                try:
                    vna.set_message_callback(lambda *box: None)
                    self.assertEqual(vna.FND(), 1234)
                    try:
                        work(vna)
                    finally:
                        vna.CloseVNA()
                finally:
                    vna.close()
            except BaseException as e:  # raised on the test's own thread
                failed.append(e)
        worker = threading.Thread(target=run, daemon=True)
        worker.start()
        worker.join(300)
        self.assertFalse(worker.is_alive(), "the work did not end in 300 s")
        if failed:
            raise failed[0]

    def test_in_cw_mode_the_point_of_a_frequency_is_on_a_10_hz_grid(self):
        self.on_own_thread(self.cw_mode_grid)

    def cw_mode_grid(self, vna):
        self.assertEqual(vna.SetCWmode(1, 11, 0, 1), "OK")
        self.assertEqual(vna.GetInfo("FREQPLAN"), "1000000,11,0,1")
        _connect("thru")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        _connect("attenuator:6")
        self.assertEqual(vna.Measure("S21"), "OK")
        items = vna.GetData("S21", "LOGMAG", 0).split(",")
        times, values = items[0::2], items[1::2]
        self.assertEqual(times[:3], ["0", "0.001", "0.002"])
        # (Freq, the point FndPt finds): f is point 1, 50 Hz above it point 6.
        for freq, point in ((1, 1), (1.00001, 2), (1.00005, 6), (1.0001, 11)):
            self.assertEqual(vna.FndPt(freq, "S21", "LOGMAG", "NORMAL"),
                             "%s,%s,%d" % (times[point - 1], values[point - 1], point), freq)
        peak = vna.FndPt(1, "S21", "LOGMAG", "PK").split(",")
        point = int(peak[2])
        self.assertEqual(int(peak[0]), 1000000 + 10 * (point - 1))
        self.assertEqual(int(vna.FndPt(1, "S21", "LOGMAG", "-3DB").split(",")[2]) % 10, 0)
        self.assertEqual(vna.FndPt(1.0002, "S21", "LOGMAG", "NORMAL"), "Error")
        # TestLimits tests each point, and writes its violation, at its
        # point of the grid, one frequency for both: a segment 20 to 40 Hz above f
        # covers points 3 to 5, saying it covers only some; one of f alone
        # covers point 1 alone, saying so; one spanning the grid all eleven.
        partly = ("the CW plan's 11 points tested lie 10 Hz apart, 1 to 1.0001 MHz, each tested"
                  " at its own frequency: S21 segment 1 (%s MHz) covers %d of them (a segment"
                  " that spans them all tests every point)")
        for low, high, points in ((1.00002, 1.00004, (3, 4, 5)), (1, 1, (1,)),
                                  (0.9999, 1.0002, range(1, 12))):
            self.assertEqual(vna.SetLimits(1, "S21", low, high, -1, 1), "OK")
            violations = vna.TestLimits("S21", 0, 0, "LOGMAG").split()
            self.assertEqual(violations[0::5], [str(1000000 + 10 * (k - 1)) for k in points],
                             (low, high))
            self.assertEqual(vna.last_reason(),
                             None if len(points) == 11 else
                             partly % ("%s to %s" % (low, high), len(points)))
        for low, high in ((0, 0), (1, 1.0001)):
            violations = vna.TestLimits("S21", low, high, "LOGMAG").split()
            self.assertEqual(violations[0::5], [str(1000000 + 10 * k) for k in range(11)],
                             (low, high))
        self.assertEqual(vna.TestLimits("S21", 1, 1.001, "LOGMAG"), "Error")
        self.assertEqual(vna.DoAMPMCal(0, 0, 1), "OK")
        self.assertEqual(vna.DoP1dBCal(0, 0, 1), "OK")
        # "GD" reads 0 all the same.
        self.assertEqual(set(vna.trace("S21", "GD")[1]), {0})

    def test_setref_auto_adds_the_slope_left_to_the_plane_in_force_in_any_medium(self):
        vna = self.vna
        self.open_with_plan(vna)
        self.assertEqual(vna.SetFreqPlan(1000, 1, 101, 0, 1000), "OK")
        _connect("thru")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        _connect("line:100")

        def auto():
            return float(vna.SetRef("S21", "AUTO"))

        # From a plane of 0, measured: the line's length.
        self.assertEqual(vna.Measure("S21"), "OK")
        line = auto()
        self.assertGreater(line, 0.02)
        self.assertAlmostEqual(float(vna.SetRef("S21", "?")), line, places=6)
        # Again, on the same sweep: it was measured with another plane, so
        # there is nothing to fit and the plane stays.
        self.assertEqual(vna.SetRef("S21", "AUTO"), "Error")
        self.assertAlmostEqual(float(vna.SetRef("S21", "?")), line, places=6)
        # Measured with that plane in force, what is left (about 0) is added.
        self.assertEqual(vna.Measure("S21"), "OK")
        self.assertAlmostEqual(auto(), line, delta=line / 100)
        self.assertEqual(vna.Measure("S21"), "OK")
        self.assertAlmostEqual(auto(), line, delta=line / 100)
        # A plane set by hand is the plane in force too.
        self.assertEqual(vna.SetRef("S21", 0.01), "0")
        self.assertEqual(vna.Measure("S21"), "OK")
        self.assertAlmostEqual(auto(), line, delta=line / 100)
        # In a medium the slope is the same air-equivalent length: with EFFD
        # 4, from 0 or from a plane set in that medium, the answer is the
        # line's plane, and "?" reads it as a length in the medium, halved.
        self.assertEqual(vna.SetEnhance("EFFD", 4), "OK")
        for plane in (0, 0.01):
            with self.subTest(plane=plane):
                self.assertEqual(vna.SetRef("S21", plane), "0")
                self.assertEqual(vna.Measure("S21"), "OK")
                self.assertAlmostEqual(auto(), line, delta=line / 100)
                self.assertAlmostEqual(float(vna.SetRef("S21", "?")), line / 2,
                                       delta=line / 100)
        # The guide and help() say so.
        help_text = " ".join(VeskControl2.VeskVNA_2.SetRef.__doc__.split())
        for words in ("removes the phase slope", "the last sweep", "plane in force plus",
                      "halved for S11 and S22", "in any medium"):
            self.assertIn(words, help_text)


def _answer_of(call, *args):
    """The answer of a call, strict or not."""
    try:
        return call(*args)
    except VeskControl2.FailureAnswer as e:
        return e.answer


def _shown_name(shown, length=None):
    """A file's name as a reason shows it, from its printable form and the
    name's length in bytes (the printable form's, when not given): one over
    256 bytes by its first 256 (never half a character) and its length."""
    text = shown.encode()
    if len(text) <= 256:
        return shown
    return "%s... (%d bytes)" % (text[:256].decode(errors="ignore"),
                                 len(text) if length is None else length)


def _quoted(text):
    """The double-quoted texts of a documented answer."""
    parts = text.split('"')
    return [parts[k] for k in range(1, len(parts), 2)]


def loaded_library(name):
    """The file of a library this process has loaded (libc, say)."""
    with open("/proc/self/maps") as maps:
        for line in maps:
            path = line.split()[-1]
            if os.path.basename(path).startswith(name + "."):
                return path
    raise unittest.SkipTest("no %s loaded" % name)


if __name__ == "__main__":
    unittest.main()
