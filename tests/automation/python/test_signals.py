"""Signals while the library works: a Python signal handler that raises
(Ctrl-C's KeyboardInterrupt, an alarm watchdog, a SIGTERM handler) ends the
running call within a fraction of a second, its exception comes out of the
call, a box is never answered without the callback that answers it, and the
object goes on working."""

import fcntl
import gc
import os
import random
import signal
import sys
import threading
import time
import unittest
import weakref

import VeskControl2

from test_veskcontrol2 import answer_prompt
from leftovers import temp_folder

_connect = VeskControl2.library.VeskControl2Sim_Connect

_UNKNOWN_THRU = {"LOADP1SHORTP2": "load,short", "LOADP2SHORTP1": "short,load",
                 "SHORTP1OPENP2": "short,open", "OPENP1SHORTP2": "open,short", "THRU": "thru"}


# The plan of the unknown-thru calibration: the one the other tests of this
# process (and thread) calibrate on.
_PLAN = (50, 60, 51, -5, 15000)

# How long past the signal a call it ends may still run, in seconds: the
# library looks for a signal every 20 ms of its work, and a fraction of a
# second is what a script sees; the rest is room for a very loaded machine.
# Counted from the moment the signal was sent, however late the thread that
# sends it ran. That the signal ended the call, rather than came once its
# work was done, the exception says itself (it carries no answer).
_ENDED_WITHIN = 30.0


class Watchdog(Exception):
    """What a script's alarm handler raises when a call takes too long."""


class Terminated(Exception):
    """What a script's SIGTERM handler raises."""


def _raise(error):
    def handler(_signum, _frame):
        raise error()
    return handler


class SignalsTest(unittest.TestCase):
    def setUp(self):
        self.home = temp_folder(self)
        os.environ["HOME"] = self.home
        for number in (signal.SIGALRM, signal.SIGINT, signal.SIGTERM):
            self.addCleanup(signal.signal, number, signal.getsignal(number))
        self.addCleanup(signal.setitimer, signal.ITIMER_REAL, 0)
        self.vna = VeskControl2.VeskVNA_2()
        self.addCleanup(self.vna.close)
        self.assertEqual(self.vna.FND(), 1234)
        self.addCleanup(self.vna.CloseVNA)
        self.assertEqual(self.vna.InitVar(), "OK")

    def interrupt_after(self, seconds, number=signal.SIGINT):
        """Sends the signal to this process from another thread, as a
        terminal's Ctrl-C or a kill would; the timer's `sent` is the moment
        (time.monotonic()) it was sent, None until then."""
        def send():
            timer.sent = time.monotonic()
            os.kill(os.getpid(), number)
        timer = threading.Timer(seconds, send)
        timer.sent = None
        timer.daemon = True
        timer.start()
        self.addCleanup(timer.cancel)
        return timer

    def assert_ended_by(self, timer, what, raised):
        """The call `what`, out of which `raised` came, was ended by the
        signal of `timer`, within _ENDED_WITHIN seconds of its sending."""
        ended = time.monotonic()
        self.assertIsNotNone(timer.sent, "%s ended before the signal was sent" % what)
        self.assertFalse(hasattr(raised, "answer"),
                         "%s ran its work to the end before the signal came out of it" % what)
        self.assertLess(ended - timer.sent, _ENDED_WITHIN,
                        "%s ran on %.1f s after the signal" % (what, ended - timer.sent))

    # ---- A box is answered only by a callback that returned ---------------
    def test_a_watchdog_alarm_never_leaves_a_box_answered_without_its_callback(self):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(50, 60, 51, -5, 15000), "OK")
        ran = []

        # Connected once, before the alarms.
        _connect("load,load")
        vna.set_message_callback(lambda text, *box: ran.append(text))
        started = time.monotonic()
        self.assertEqual(vna.MeasCal("S21", "ISOLATION"), "OK")
        step = time.monotonic() - started
        fired = []
        # An alarm raised inside the finaliser of an object the garbage
        # collector happens to free meanwhile (one an earlier test left) is
        # dropped by Python itself: the collector waits until the alarms end.
        gc.collect()
        gc.disable()
        self.addCleanup(gc.enable)
        signal.signal(signal.SIGALRM, lambda *frame: fired.append(1) or _raise(Watchdog)(*frame))
        caught = answered_unrun = 0
        rng = random.Random(41)
        for _ in range(400):
            del ran[:]
            answer = None
            before = len(fired)
            try:
                signal.setitimer(signal.ITIMER_REAL, rng.uniform(0, 1.2 * step) + 1e-6)
                answer = vna.MeasCal("S21", "ISOLATION")
                while len(fired) == before:  # the alarm came after the call
                    time.sleep(0.0005)
            except Watchdog:
                caught += 1
            if answer == "OK" and not ran:
                answered_unrun += 1
        self.assertEqual(answered_unrun, 0)
        # Not one alarm lost.
        self.assertEqual(caught, len(fired))
        # Without an alarm the step runs as before.
        del ran[:]
        self.assertEqual(vna.MeasCal("S21", "ISOLATION"), "OK")
        self.assertEqual(ran, ["Terminate Ports 1 & 2"])

    def test_ctrl_c_at_the_start_of_an_unknown_thru_calibration_does_not_apply_it(self):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(*_PLAN), "OK")
        ran = []

        def callback(text, caption, buttons, icon):
            ran.append(text)
            return 5 if text.startswith("The estimated") else None

        def length(prompt, title):
            ran.append(prompt)
            return "1"
        vna.set_message_callback(callback)
        vna.set_input_callback(length)

        def measure_steps():
            for std, what in _UNKNOWN_THRU.items():
                _connect(what)
                self.assertEqual(vna.MeasCal("ALLUT", std), "OK")
        measure_steps()
        started = time.monotonic()
        del ran[:]
        self.assertEqual(vna.AppCal("ALLUT"), "OK")
        solve = time.monotonic() - started
        self.assertTrue(ran)
        self.assertEqual(vna.InitVar(), "OK")
        self.assertEqual(vna.SetFreqPlan(*_PLAN), "OK")
        measure_steps()
        rng = random.Random(41)
        sent = interrupted = 0
        for _ in range(40):
            del ran[:]
            # Python's own handler, which raises and takes no lock: one that
            # woke a threading.Event would wait for the lock the Event's
            # waiter, this same thread, holds.
            signal.signal(signal.SIGINT, signal.default_int_handler)
            try:
                sent += 1
                timer = self.interrupt_after(rng.uniform(0, solve))
                vna.AppCal("ALLUT")
                # An interrupt after the call's answer comes while this waits
                # for the timer, however late a loaded machine runs it (a
                # timer that never ran fails by the test's time limit), or
                # once it has sent it: Python runs the handler within a step
                # of the sleep below.
                timer.join()
                for _ in range(600):
                    time.sleep(0.05)
                self.fail("the interrupt was sent and never came")
            except KeyboardInterrupt:
                interrupted += 1
            caltype = vna.GetInfo("CALTYPE")
            if not ran:
                self.assertEqual(caltype, "UnCal")
            if caltype != "UnCal":
                self.assertEqual(vna.InitVar(), "OK")
                self.assertEqual(vna.SetFreqPlan(*_PLAN), "OK")
                measure_steps()
        self.assertEqual(interrupted, sent)

    # ---- Ctrl-C ends a long call within a fraction of a second ------------
    def test_a_signal_ends_a_long_call_at_once_and_the_object_goes_on(self):
        vna = self.vna
        vna.set_message_callback(answer_prompt)
        self.assertEqual(vna.SetFreqPlan(*_PLAN), "OK")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        # 10,001 points over the calibrated span, each averaged 254 times:
        # many seconds of work.
        self.assertEqual(vna.SetFreqPlan(50, 0.3, 10001, -5, 15000), "OK")
        self.assertEqual(vna.SetEnhance("AVER", 254), "OK")
        signal.signal(signal.SIGTERM, _raise(Terminated))
        cases = [("MeasCal", ("S21", "THRU"), signal.SIGINT, KeyboardInterrupt),
                 ("Measure", ("S21",), signal.SIGINT, KeyboardInterrupt),
                 ("Measure", ("S21",), signal.SIGTERM, Terminated)]
        for name, args, number, error in cases:
            with self.subTest(method=name, signal=number):
                # No box during the measurement itself: the library polls.
                timer = self.interrupt_after(1.0, number)
                with self.assertRaises(error) as raised:
                    getattr(vna, name)(*args)
                self.assert_ended_by(timer, name, raised.exception)
                # The object goes on.
                self.assertEqual(vna.DLLVer(), "V1.5 Feb 2019")
                self.assertEqual(vna.GetInfo("CALTYPE"), "S21")
        self.assertEqual(vna.SetEnhance("AVER", 1), "OK")
        _connect("attenuator:6")
        self.assertEqual(vna.Measure("S21"), "OK")
        self.assertAlmostEqual(float(vna.GetData("S21", "LOGMAG", 5000).split(",")[1]), -6,
                               delta=0.2)

    def test_ctrl_c_ends_a_wait_for_a_file_another_program_holds(self):
        vna = self.vna
        path = os.path.join(self.home, "held.cal")
        self.assertEqual(vna.SaveCal(path), "OK")
        os.link(path, path + ".other")  # a file of two names is saved in place
        with open(path, "rb") as f:
            before = f.read()
        # Another program's save in place under way: its lock on its own open
        # file, and the copy of the old text it writes beside it growing.
        # Loads and saves wait for it as long as its work moves on (and 3 s
        # once it stops), so only Ctrl-C ends these waits, however slow the
        # machine: a wait it did not end would last until the test's time
        # limit.
        held = open(path, "rb")
        self.addCleanup(held.close)
        fcntl.flock(held, fcntl.LOCK_EX)
        copy = path + ".before-save"
        saved = threading.Event()

        def save_moves_on():
            with open(copy, "ab") as f:
                while not saved.wait(0.1):
                    f.write(before[:64])
                    f.flush()
        saver = threading.Thread(target=save_moves_on, daemon=True)
        saver.start()
        try:
            for name in ("LoadCal", "SaveCal"):
                with self.subTest(method=name):
                    timer = self.interrupt_after(0.5)
                    with self.assertRaises(KeyboardInterrupt) as raised:
                        getattr(vna, name)(path)
                    self.assert_ended_by(timer, name, raised.exception)
        finally:
            saved.set()
            saver.join(30)
        self.assertFalse(saver.is_alive(), "the other program's save did not end in 30 s")
        os.remove(copy)
        held.close()
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(vna.LoadCal(path), "OK")
        self.assertEqual(vna.SaveCal(path), "OK")

    def test_ctrl_c_during_a_long_save_tells_whether_the_file_was_saved(self):
        """Ctrl-C at any moment of a 10,001-point SaveCal: a KeyboardInterrupt
        that says nothing more leaves the file as it was (the save ended
        before touching it); one that came once the call had answered carries
        its answer, "OK", and the file is saved whole."""
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(1, 0.5, 10001, 0, 1000), "OK")
        path = os.path.join(self.home, "long.cal")
        started = time.monotonic()
        self.assertEqual(vna.SaveCal(path), "OK")
        took = time.monotonic() - started
        with open(path, "rb") as f:
            whole = f.read()
        old = b"the text before the save\r\n"
        rng = random.Random(73)
        caught = 0
        # The interrupts are spread over the length of the last save that ran
        # whole: the pace of a loaded machine changes from one save to the
        # next, and the first save may be several times slower than the rest.
        for attempt in range(200):
            with open(path, "wb") as f:
                f.write(old)
            answer, interrupted, called = None, False, False
            try:
                timer = self.interrupt_after(rng.uniform(0, took * 1.2))
                started = time.monotonic()
                try:
                    called = True
                    answer = vna.SaveCal(path)
                except KeyboardInterrupt as e:
                    interrupted = True
                    answer = getattr(e, "answer", None)
                    if answer is not None:
                        self.assertIn("SaveCal had answered 'OK'", "".join(e.__notes__))
                else:
                    # (An interrupt here comes out of the outer block.)
                    took = time.monotonic() - started
                # The interrupt is due within a save's length.
                timer.join(60 + took * 1.2)
                self.assertFalse(timer.is_alive(), "the interrupt was not sent")
                time.sleep(0.05)  # an interrupt after the call's return comes here
            except KeyboardInterrupt:
                pass
            with open(path, "rb") as f:
                now = f.read()
            with self.subTest(attempt=attempt, interrupted=interrupted, answer=answer):
                if answer is None:
                    self.assertEqual(now, old)
                else:
                    self.assertEqual(answer, "OK")
                    self.assertEqual(len(now), len(whole))
                    self.assertTrue(now.endswith(b'"EOF"\r\n'))
            caught += called and interrupted
            if caught >= 5:
                break
        self.assertGreaterEqual(caught, 5)

    # ---- Whenever the alarm comes, the script's own exception -------------
    def alarms_during(self, call, alarms=300):
        """Runs call back to back until a watchdog alarm, alarms times, each
        after a random delay: the alarms land at every moment of the calls,
        the package's own code before and after the library included. Only
        the script's own exception may come out."""
        signal.signal(signal.SIGALRM, _raise(Watchdog))
        rng = random.Random(41)
        caught = 0
        for _ in range(alarms):
            try:
                signal.setitimer(signal.ITIMER_REAL, rng.uniform(1e-6, 3e-4))
                while True:
                    call()
            except Watchdog:
                caught += 1
        self.assertEqual(caught, alarms)

    def test_an_alarm_while_calls_end_leaves_the_package_as_it_was(self):
        vna = self.vna
        hook = sys.unraisablehook
        self.alarms_during(vna.DLLVer)
        # The script's hook is back: no call counts as running any more.
        self.assertIs(sys.unraisablehook, hook)
        # A callback replaced is freed once the next call has ended.
        def replaced(*box):
            return None
        gone = weakref.ref(replaced)
        vna.set_message_callback(replaced)
        vna.set_message_callback(answer_prompt)
        del replaced
        self.assertEqual(vna.DLLVer(), "V1.5 Feb 2019")
        gc.collect()
        self.assertIsNone(gone())
        # A callback's exception still ends its call and comes out of it.
        def relay(*box):
            raise Terminated()
        vna.set_message_callback(relay)
        with self.assertRaises(Terminated):
            vna.DoP1dBCal(0, 0, 0)
        self.assertEqual(vna.DLLVer(), "V1.5 Feb 2019")

    def test_an_alarm_in_the_instruments_hook_comes_out_as_itself(self):
        self.alarms_during(lambda: _connect("load,load"))
        self.alarms_during(lambda: _connect(b"short,open"), alarms=50)
        # The hook goes on as before the alarms.
        self.assertEqual(_connect("thru"), 1)
        with self.assertRaisesRegex(ValueError, "not a description it knows"):
            _connect("resistor")
        with self.assertRaises(TypeError):
            _connect(None)


if __name__ == "__main__":
    unittest.main()
