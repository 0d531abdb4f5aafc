"""A seeded random sequence of script calls, and after every call each read
either carries its reason (strict mode raises) or answers what a Measure
under the settings in force gives, within the virtual instrument's noise.

The calls: plans and CW plans, levels, reference planes, impedance and
match, embedding networks, averaging, smoothing, calibrations of each kind
the virtual instrument can be given the standards of (with their isolation
steps, and the unknown thru's boxes answered Yes, No and a length, a length
refused twice, or Cancel), kits set, saved and selected, devices connected,
Measure and Measure("RAW"), memory and memory maths, limits and their tests,
saves and loads of the calibration, CloseVNA and FND or FNDSN again, the
amplifier tests, SetRXQ, SetSigGen, SetTrig, ZConversion, DLLVer, ResetErr,
the methods that show a window, and a second thread calling beside the
first. Each goes through the plain or the strict object at random; the
reads after it go through both, and the plain one's reason
(VeskControl2_LastError) is there exactly when strict mode raises. Besides
the reads: every "OK" of SaveCal loads again, and a limit test answers
"Pass" without a reason only where a segment of its parameter covers a
point of the plan and the trace measured there lies within it. trace(),
FndPt and GetMem answer what GetData and sparameter() do; GetData, trace()
and GetMem in each format (REAL, IMAG, LOGMAG, LINMAG, PHASE, SWR) are that
format's value of the complex points sparameter() reads of the trace or
the memory, GetData's and trace()'s smoothed over SMOO's window
(_smoothed), and a kit set reads back as given (offsets in m, delays).

What a fresh Measure gives is measured, not computed: a second library
instance in a process of its own (the mirror; one process holds one
instrument) is given every call that changes a setting or the calibration,
in the same order and with the same arguments ("AUTO" as the plane the
first answered), and measures on request the device the first had
connected when it measured. Re-measuring in the test's own session instead
would end the very state under test (what was measured before a setting
changed), and a load of a saved file would put back only what the file
holds. This model knows which device each trace, memory and the receivers were
measured on, and which memory maths were applied since; the numbers come
from the mirror. The mirror's answers to the calls it is given must be
the first's, or the two have parted and the failure says so.

A fault both instances share is invisible to the mirror, so two more
models stand beside it, of the test's own:
- the settings each trace and the receivers were measured under (plan and
  level, reference planes, impedance and external match, embedding
  networks, averaging for the receivers): a read after any of them
  changed carries a reason, even where the number happens to be right (a
  matched device reads the same with and without an external match);
- the numbers of the devices after a full two-port calibration, worked
  out from their definitions (ideal_devices): planes, networks taken off
  and another impedance by their formulas, every point of a CW plan at
  the CW frequency. A read without a reason of a trace measured so, with
  no memory maths on it, answers them within the noise (S21 after a
  response calibration within the ports' match left), and so do AUTO's
  plane and TestLimits' violations; ZConversion answers their conversion,
  and the amplifier tests the amplifier's model (test_sim_devices).

What is compared with the mirror is sparameter(), never smoothed; what
GetData answers follows from it as said above. The smoothing's weights,
negative at the window's ends for a half-width of 2 to 4 points (1, 0.2
and -0.6 at 5 % of 101 points), sum to little and raise the noise of a
smoothed read up to seven times: two smoothed reads of a matched port at
-10 dBm differ by 3e-3 now and then, which no tolerance that still sees a
fault allows for.

The receivers (RAWDATA) are compared by magnitude alone, and only while
averaging is 1: each sweep starts the sources at a phase of its own, so
their phases, and the magnitudes of an average of sweeps, are no value a
second Measure repeats.

`make test` runs it with three fixed seeds (111, 2026 and 5; 10 to 20 s
each, side by side); a passing run prints how often the checks that need
a state built over many calls ran (AUTO's planes, violation lists, ...).
A longer run with any seed and
number of calls, from the source tree after a build:

    python3 tests/automation/python/test_random_sequence.py --seed 7 --calls 20000

(or VESK_RANDOM_SEED and VESK_RANDOM_CALLS in the environment of the ctest
run). A failure is shrunk first, for up to a minute
(VESK_RANDOM_SHRINK_SECONDS): operations are left out as long as the
sequence still fails the same way. It names the seed, the operations left
(--operations, or VESK_RANDOM_OPERATIONS, replays them) and their calls.
Each run and replay is a session on a thread of its own, whose library
state (the virtual instrument and its noise) starts afresh, so a replay
fails as the run did, in the shrinking and alone.
"""

import argparse
import cmath
import collections
import json
import math
import os
import queue
import random
import re
import struct
import subprocess
import sys
import threading
import time
import unittest

_HERE = os.path.dirname(os.path.abspath(__file__))

if __name__ == "__main__" and "--mirror" not in sys.argv:
    # Run from the source tree: the package and the library as the build
    # made them (build/default unless VESK_BUILD_DIR names another).
    _build = os.environ.setdefault("VESK_BUILD_DIR",
                                   os.path.join(_HERE, "..", "..", "..", "build", "default"))
    os.environ.setdefault("VESKCONTROL2_LIBRARY",
                          os.path.join(_build, "src", "automation", "libVeskControl2Sim.so"))
    os.environ["PYTHONPATH"] = os.pathsep.join(
        [os.path.join(_build, "src", "automation", "package"), _HERE])
    sys.path[:0] = os.environ["PYTHONPATH"].split(os.pathsep)

import VeskControl2  # noqa: E402
import ideal_devices  # noqa: E402

from leftovers import temp_folder  # noqa: E402
from test_sim_devices import ampm_readout  # noqa: E402
from test_veskcontrol2 import answer_prompt, last_error_description  # noqa: E402

_connect = VeskControl2.library.VeskControl2Sim_Connect
SEED = int(os.environ.get("VESK_RANDOM_SEED", "111"))
CALLS = int(os.environ.get("VESK_RANDOM_CALLS", "1000"))
# The longest a failure is shrunk, s; and the operations of a shrunk
# failure to replay ("3,17,250"), all of them where empty.
SHRINK_SECONDS = float(os.environ.get("VESK_RANDOM_SHRINK_SECONDS", "60"))
OPERATIONS = os.environ.get("VESK_RANDOM_OPERATIONS", "")
# The longest a single call or answer of the mirror may take, s.
_CALL_LIMIT = 60

_PARAMS = ("S11", "S21", "S12", "S22")
# What a Measure measures under each calibration type (GetInfo "CALTYPE").
_MEASURED = {"S11": ("S11",), "S21": ("S21",), "S11+S21": ("S11", "S21"),
             "12 Term": _PARAMS, "12 Term (U/T)": _PARAMS}
_DEVICES = ("line:100", "line:350", "thru", "attenuator:6", "load,load", "short,open",
            "open,load", "load,short")
# The standards of each calibration type, with what is connected for the
# paired ones (the message callback connects the others as asked).
_PAIRED = (("LOADP1SHORTP2", "load,short"), ("LOADP2SHORTP1", "short,load"),
           ("SHORTP1OPENP2", "short,open"), ("OPENP1SHORTP2", "open,short"),
           ("THRU", "line:100"))
_STANDARDS = {
    "S11": ("LOAD", "SHORT", "OPEN"),
    "S21": ("THRU",),
    "S11+S21": ("LOAD", "SHORT", "OPEN", "THRU"),
    "ALL": ("LOAD", "SHORT", "OPEN", "THRU"),
    "ALLN": _PAIRED[:4] + (("THRU", "thru"),),
    "ALLUT": _PAIRED,
}
# The optional isolation steps, with what is connected for them.
_ISOLATION = {"S21": (("ISOLATION", "load,load"),),
              "S11+S21": (("ISOLATION", "load,load"),),
              "ALL": (("ISOLATION0", "load,load"), ("ISOLATION1", "short,open"))}
# The virtual instrument's serial number (FND's answer) and its USB
# bridge's (FNDSN's argument).
_SERIAL, _USB_SERIAL = "1234", "VK6Q01234"
# The amplifier's 1 dB compression point, dBm out, as the guide gives it.
_P1DB_OUT = 10.0
# The formats trace() is read in beside GetData, one a parameter in turn.
_TRACE_FORMATS = ("REAL", "IMAG", "LOGMAG", "PHASE", "LINMAG", "SWR", "COMPLEX")
# Agreement of two measurements of one device: absolute (linear) and
# relative parts, well above the virtual instrument's noise (about 1e-4)
# and well below what any setting changes (a plane of 1 mm turns a line
# at 1 GHz by 1.2 degrees, 0.02).
_ABS, _REL = 3e-3, 5e-3
_SPLINED = (2e-2, 2e-2)


def network_file(folder):
    """A Touchstone file of a short lossy line, matched, for the embedding
    networks: 10 to 8100 MHz in 10 MHz steps."""
    path = os.path.join(folder, "network.s2p")
    with open(path, "w") as f:
        f.write("# MHZ S RI R 50\n")
        for k in range(1, 811):
            mhz = 10.0 * k
            s21 = 0.9 * cmath.exp(-2j * math.pi * mhz * 1e6 * 40e-12)
            f.write("%g 0.02 0 %.9f %.9f %.9f %.9f 0.02 0\n"
                    % (mhz, s21.real, s21.imag, s21.real, s21.imag))
    return path


def kit_files(folder):
    """(load, thru, short) data files of a kit's ideal standards: a load of
    0, a flush thru; the third ends after 200 of its 201 rows."""
    rows = [round(0.3 + 30 * r, 1) for r in range(201)]
    paths = [os.path.join(folder, name) for name in ("load.dat", "thru.dat", "short.dat")]
    for path, row, count in ((paths[0], "%s,0,0", 201), (paths[1], "%s,0,0,1,0,1,0,0,0", 201),
                             (paths[2], "%s,0,0", 200)):
        with open(path, "w") as f:
            f.write("".join(row % mhz + "\r\n" for mhz in rows[:count]))
    return paths


# The mirror: one library instance in a process of its own, driven by JSON
# lines on its standard input.

def _mirror_main():
    vna = VeskControl2.VeskVNA_2()
    vna.set_message_callback(answer_prompt)
    for line in sys.stdin:
        request = json.loads(line)
        if request["op"] == "call":
            if request.get("connect"):
                _connect(request["connect"])
            if "boxes" in request:
                _answer_boxes(vna, *request["boxes"])
            reply = {"answer": str(getattr(vna, request["name"])(*request["args"]))}
            if "boxes" in request:
                _answer_boxes(vna, None, None)
        else:
            reply = _mirror_fresh(vna, request)
        sys.stdout.write(json.dumps(reply) + "\n")
        sys.stdout.flush()


def _answer_boxes(vna, yes_no, inputs):
    """Yes/No boxes answered yes_no (5 Yes, 6 No), the other boxes as a
    person connecting what they ask for; input boxes the texts of inputs in
    turn (None, or past their end, Cancel). (None, None): as before."""
    if yes_no is None and inputs is None:
        vna.set_message_callback(answer_prompt)
        vna.set_input_callback(None)
        return
    texts = list(inputs)

    def message(text, caption, buttons, icon):
        answer_prompt(text, caption, buttons, icon)
        return yes_no if "Is this as expected?" in text else None
    vna.set_message_callback(message)
    vna.set_input_callback(lambda prompt, title: texts.pop(0) if texts else None)


def _mirror_fresh(vna, request):
    """Measures the device asked for under the settings in force and reads
    what a script reads."""
    _connect(request["device"])
    raw = request["raw"]
    answer = vna.Measure("RAW" if raw else "")
    reply = {"answer": answer, "caltype": vna.GetInfo("CALTYPE")}
    if raw:
        reply["raw"] = _raw_magnitudes(vna.GetData("RAWDATA", "NORMAL", 0))
    else:
        # sparameter()'s complex values, never smoothed: GetData's are the
        # formats of them (check_format), in the instance under test.
        reply["complex"] = {}
        for p in _PARAMS:
            x, values = vna.sparameter(p)
            reply["complex"][p] = [[float(a), v.real, v.imag] for a, v in zip(x, values)]
        reply["deembedding"] = vna.GetInfo("APPLYDEM") == "On"
        reply["cw"] = vna.GetInfo("CWMODE") == "True"
    return reply


def _raw_magnitudes(text):
    """[x, |rx1| .. |rx8|] per point of GetData("RAWDATA", "NORMAL", 0)."""
    fields = [float(v) for v in text.split(",")]
    return [[fields[k]] + [math.hypot(fields[k + 1 + 2 * j], fields[k + 2 + 2 * j])
                           for j in range(8)]
            for k in range(0, len(fields) - 16, 17)]


class _Mirror:
    def __init__(self, test, home):
        env = dict(os.environ, HOME=home, PYTHONPATH=os.pathsep.join(
            [_HERE] + sys.path))
        self.process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--mirror"], env=env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        test.addCleanup(self.close)

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def ask(self, request):
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        try:
            line = self.lines.get(timeout=_CALL_LIMIT)
        except queue.Empty:
            raise AssertionError("the mirror did not answer %r within %d s"
                                 % (request, _CALL_LIMIT)) from None
        if line is None:
            raise AssertionError("the mirror ended at %r" % (request,))
        return json.loads(line)

    def close(self):
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(timeout=_CALL_LIMIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


# The model: what each value was measured on. A trace's expectation is
# (device, maths): the device connected at its Measure and the memory maths
# applied since, each (function, the memory's expectation); None where
# nothing was measured.

class _Model:
    def __init__(self):
        self.device = "line:100"
        self.saved = []       # calibration files SaveCal answered "OK" for
        self.traces = {}      # para: expectation
        self.memories = {}    # para: expectation, for each SaveToMem "OK"
        self.restores = {}    # para: expectation before its last maths
        self.raw = None       # the device of the last Measure("RAW")
        self.cal_span = None  # (start, stop) MHz of the calibration made here
        # The settings each trace was measured under (settings_now() at its
        # Measure), and the receivers'; None once a calibration put in force
        # made them unmeasured.
        self.under = {}
        self.raw_under = None
        self.networks = 0     # embedding network files read (each, loaded or not)
        # Whether a CW plan's points lie 10 Hz apart, as SetCWmode set them:
        # a swept plan set in CW mode keeps CW mode, its points its own
        # frequencies, which FREQPLAN does not give.
        self.cw_grid = False
        self.limits = {}      # (para, segment): (low Hz, high Hz, min dB, max dB)
        # Whether each port's kit is the default one (its standards as the
        # virtual instrument's are; FND and InitVar set it), and whether the
        # calibration in force was made with both so; whether the port-1
        # kit has thru data (None: not known); the kit files saved:
        # (ideal, what GetInfo read of the kit); the calibration files
        # saved: (their calibration's kits ideal, the kits as saved), which
        # LoadCal puts back.
        self.kit_ideal = {1: True, 2: True}
        self.cal_kit_ideal = True
        self.thru_data = False
        self.kit_files = {}
        self.saved_kits = {}


class _Failure(AssertionError):
    def __init__(self, what, log=()):
        super().__init__(what)
        self.what, self.log = what, log


class RandomSequenceTest(unittest.TestCase):
    def setUp(self):
        self.home = temp_folder(self)
        os.environ["HOME"] = self.home
        # The windows' methods answer as closed unused, never waiting for a
        # person, wherever the test is run.
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            os.environ.pop(name, None)
        self.network = network_file(self.home)
        self.kit_data = kit_files(self.home)
        # How often the checks that need a state many calls make ran.
        self.counts = collections.Counter()

    def open_session(self):
        self.vna = VeskControl2.VeskVNA_2()
        self.strict = VeskControl2.VeskVNA_2(strict=True)
        for obj in (self.vna, self.strict):
            obj.set_message_callback(answer_prompt)
        self.mirror = _Mirror(self, temp_folder(self))
        self.model = _Model()
        self.log = []
        self.fresh_cache = {}

    def close_session(self):
        self.vna.CloseVNA()
        for obj in (self.vna, self.strict):
            obj.close()
        self.mirror.close()

    def test_every_read_answers_what_was_measured_or_says_why(self):
        chooser = random.Random(SEED)
        functions, weights = zip(*self.operations())
        names = [f.__name__ for f in functions]
        chosen = []  # (number, operation) of each operation run

        def generated():
            while len(self.log) < CALLS:
                chosen.append((len(chosen), chooser.choices(names, weights)[0]))
                yield chosen[-1]
        if OPERATIONS:
            numbers = [int(n) for n in OPERATIONS.split(",")]
            drawn = [chooser.choices(names, weights)[0] for _ in range(max(numbers) + 1)]
            failure = self.session((n, drawn[n]) for n in numbers)
            if failure is not None:
                raise self.shrunk(failure, [(n, drawn[n]) for n in numbers], 0)
            return
        failure = self.session(generated())
        if failure is not None:
            raise self.shrunk(failure, chosen)
        sys.stderr.write("seed %d, %d calls: %s\n" % (SEED, len(self.log), ", ".join(
            "%s %d" % (name, n) for name, n in sorted(self.counts.items()))))

    # A failure is shrunk before it is told: operations are left out, a
    # half, a quarter and so on of them at a time, as long as the sequence
    # still fails the same way (each operation draws its arguments from a
    # generator of its own, seeded by the seed and its number, so it draws
    # the same wherever it runs), within SHRINK_SECONDS.

    def run_sequence(self, operations):
        self.rng = random.Random("%d:start" % SEED)
        self.forward("FND")
        # FND keeps the limit segments of the thread, a replay's run before
        # it set.
        for para in _PARAMS:
            for segment in range(1, 9):
                self.vna.SetLimits(segment, para, "RESET", 0, 0, 0)
        self.log.append("(every limit segment reset)")
        self.calibrate("ALL", (1000, 10, 101, -5, 15000))
        for number, name in operations:
            self.rng = random.Random("%d:%d" % (SEED, number))
            getattr(self, name)()

    def shrunk(self, failure, chosen, seconds=None):
        deadline = time.monotonic() + (SHRINK_SECONDS if seconds is None else seconds)
        kept, best = list(chosen), failure
        chunk = len(kept) // 2
        while chunk >= 1 and time.monotonic() < deadline:
            start, removed = 0, False
            while start < len(kept) and time.monotonic() < deadline:
                trial = kept[:start] + kept[start + chunk:]
                again = self.replay(trial)
                if again is not None and again.what.split(" at point")[0][:50] == \
                        failure.what.split(" at point")[0][:50]:
                    kept, best, removed = trial, again, True
                else:
                    start += chunk
            if not removed:
                chunk //= 2
        operations = ",".join(str(number) for number, _ in kept)
        return _Failure("seed %d: %s\nShrunk from %d operations to %d (replayed by --seed %d"
                        " --operations %s); its calls:\n  %s"
                        % (SEED, best.what, len(chosen), len(kept), SEED, operations,
                           "\n  ".join(best.log)))

    def replay(self, operations):
        """The _Failure of a run of these operations in a new session, None
        where it runs through."""
        return self.session(operations)

    def session(self, operations):
        """Runs the operations in a session of their own, on a thread of its
        own: the library's state is the thread's (the virtual instrument and
        its noise, seeded afresh; the limit segments FND keeps), so that
        each run, every replay of the shrinking included, starts as a run in
        a new process does, and a shrunk failure replays alone as it failed
        (run on one thread, a replay carried the noise and state the runs
        before it left). The _Failure of the run, None where it runs
        through."""
        out = {}

        def run():
            try:
                self.open_session()
                try:
                    self.run_sequence(operations)
                except _Failure as failure:
                    out["failure"] = failure
                finally:
                    self.close_session()
            except BaseException as e:  # raised again on the test's thread
                out["error"] = e
        worker = threading.Thread(target=run, name="random sequence")
        worker.start()
        worker.join()
        if "failure" in out:
            return out["failure"]
        if "error" in out:
            raise out["error"]
        return None

    def operations(self):
        return [(self.op_measure, 10), (self.op_plan, 3), (self.op_cw, 2), (self.op_level, 2),
               (self.op_plane, 5), (self.op_zo, 2), (self.op_embedding, 2), (self.op_aver, 2),
               (self.op_smooth, 2), (self.op_calibrate, 2.5), (self.op_device, 3),
               (self.op_memory, 4), (self.op_maths, 4), (self.op_limits, 4),
               (self.op_test_limits, 10), (self.op_save_load, 1), (self.op_reset, 0.3),
               (self.op_point_reads, 2), (self.op_close, 0.4), (self.op_info, 0.6),
               (self.op_windows, 0.4), (self.op_amplifier, 0.6), (self.op_kit, 1),
               (self.op_rxq, 0.6), (self.op_siggen, 0.6), (self.op_trig, 0.6),
               (self.op_zconversion, 0.6), (self.op_second_thread, 0.4),
               (self.op_handover, 0.3)]

    # The calls, each logged; those that change a setting go to the mirror
    # too, whose answer must be the same. After each the model learns what
    # it did (then), and every read is checked.

    def call(self, name, *args, forward=False, connect=None, then=None, boxes=None, same=True):
        """boxes: (Yes/No answer, input answers) for the boxes the call shows,
        here and in the mirror; same: the mirror's answer must be the same
        (not for a measured number)."""
        obj = self.rng.choice((self.vna, self.strict))
        if boxes is not None:
            _answer_boxes(self.vna, *boxes)
        try:
            answer = getattr(obj, name)(*args)
            self.last_reason = last_error_description(VeskControl2.library)
        except VeskControl2.FailureAnswer as e:
            answer, self.last_reason = e.answer, e.reason
        finally:
            if boxes is not None:
                _answer_boxes(self.vna, None, None)
        answer = str(answer)
        self.log.append("%s.%s%r -> %r" % ("vna" if obj is self.vna else "strict", name,
                                           tuple(args), _short(answer)))
        if forward:
            request = {"op": "call", "name": name, "args": list(args)}
            if connect is not None:
                request["connect"] = connect
            if boxes is not None:
                request["boxes"] = boxes
            mirrored = self.mirror.ask(request)["answer"]
            if mirrored != answer and same and name != "FND":
                self.fail_here("the mirror answered %r to the same call" % mirrored)
            self.fresh_cache.clear()
        if then is not None:
            then(answer)
        self.check_reads()
        return answer

    def forward(self, name, *args, then=None, **options):
        return self.call(name, *args, forward=True, then=then, **options)

    def connect(self, device):
        self.model.device = device
        _connect(device)
        self.log.append("VeskControl2Sim_Connect(%r)" % device)

    def calibrate(self, caltype, plan):
        if self.forward("SetFreqPlan", *plan, then=self.swept_plan) == "OK":
            self.measure_standards(caltype)

    def measure_standards(self, caltype):
        """The steps of a calibration, each standard connected as asked (the
        message callback connects those it names), with an isolation step
        now and then, then the device again. "ALLN" measures nothing without
        the port-1 kit's thru data; "ALLUT"'s boxes are answered as a
        person would: Yes to the thru's estimate, or No and its length
        (a line of 100 ps, 29.98 mm), or lengths it refuses twice, or
        Cancel, the calibration in force then kept."""
        device, rng = self.model.device, self.rng
        standards = list(_STANDARDS[caltype])
        if caltype in _ISOLATION and rng.random() < 0.4:
            standards.insert(rng.randint(0, len(standards)), rng.choice(_ISOLATION[caltype]))
        try:
            for standard in standards:
                connected = None
                if isinstance(standard, tuple):
                    standard, connected = standard
                    self.connect(connected)
                answer = self.call("MeasCal", caltype, standard, forward=True,
                                   connect=connected)
                if caltype == "ALLN" and self.model.thru_data is not None and \
                        (answer == "OK") != self.model.thru_data:
                    self.fail_here("MeasCal(\"ALLN\", %r) answered %r (%s) with%s thru data in"
                                   " the port-1 kit" % (standard, answer, self.last_reason,
                                                        "" if self.model.thru_data else "out"))
                if answer != "OK":
                    return
            boxes = None
            if caltype == "ALLUT":
                boxes = rng.choice(((5, []), (6, ["29.98", "1"]), (6, ["30", "30", "30", "30"]),
                                    (6, [None]), (6, ["29.98", None])))
                self.vna.clear_messages()
            self.counts["isolation steps"] += any("ISOLATION" in s[0] for s in standards
                                                  if isinstance(s, tuple))

            def applied(answer):
                kit_ideal = None
                if boxes is not None:
                    # Without an estimate (none above 0 mm, or a CW plan)
                    # the length is asked at once, and a wrong one may be
                    # taken: the thru then has the other sign.
                    asked = any("Is this as expected?" in text
                                for _, text in self.vna.messages())
                    yes, inputs = boxes
                    applies = asked and yes == 5 or inputs[:2] == ["29.98", "1"]
                    if None in inputs[:2] and not applies or \
                            inputs[:2] == ["30", "30"] and asked:
                        applies = False
                    elif inputs[:2] == ["30", "30"]:
                        applies, kit_ideal = answer == "OK", False
                    if (answer == "OK") != applies:
                        self.fail_here("AppCal(%r) answered %r (%s) with the boxes answered %r;"
                                       " its boxes: %r" % (caltype, answer, self.last_reason,
                                                           boxes, self.vna.messages()[-3:]))
                    self.counts["unknown-thru boxes"] += 1
                if answer == "OK":
                    self.new_cal(kit_ideal)
            self.forward("AppCal", caltype, then=applied, boxes=boxes)
        finally:
            self.connect(device)

    def new_cal(self, kit_ideal=None):
        """A calibration put in force: the plans are chosen within its span.
        What was measured before stays in the mirror's model: read without
        a reason, it must be what a Measure under the new calibration gives;
        the settings' model forgets it (its values are no longer of the
        settings it was measured under, whatever those were)."""
        self.model.under.clear()
        self.model.raw_under = None
        self.model.cal_kit_ideal = self.kits_default() if kit_ideal is None else kit_ideal
        if self.vna.GetInfo("CALTYPE") in _MEASURED:
            plan = [float(v) for v in self.vna.GetInfo("CFREQPLAN").split(",")[:2]]
            self.model.cal_span = (plan[0] / 1e6, plan[1] / 1e6)

    def kits_default(self):
        """Whether both ports' kits read as the default kit does (its
        standards the virtual instrument's, a load of 0 if it has data)."""
        for port in (1, 2):
            read = self.kit_read(port)
            c = [float(v) for v in read["KITC"].split(",")]
            if any(not math.isclose(v, w, rel_tol=1e-6) for v, w in zip(c, ideal_devices.OPEN_C)) \
                    or float(read["KITIND"]) != 0 or \
                    any(float(v) != 0 for v in read["KITOPENOFF"].split(",")) or \
                    any(float(v) != 0 for v in read["KITSHORTOFF"].split(",")):
                return False
        return True

    # The operations.

    def span(self):
        return self.model.cal_span or (300.0, 6000.0)

    def op_measure(self):
        model = self.model
        if self.rng.random() < 0.2:
            def raw_now(answer):
                if answer == "OK":
                    model.raw, model.raw_under = model.device, self.settings_now()
            self.call("Measure", "RAW", then=raw_now)
            return
        measured = _MEASURED.get(self.vna.GetInfo("CALTYPE"), ())
        para = {1: measured[0], 2: "S11+S21"}.get(len(measured), "ALL")

        def measured_now(answer):
            if answer == "OK":
                under = self.settings_now()
                for p in measured:
                    model.traces[p] = (model.device, ())
                    model.under[p] = dict(under)
        self.call("Measure", para, then=measured_now)

    def measure_a_two_port(self):
        """Measure, now and then with a line, a thru or a pad connected, and
        a swept full two-port calibration made first where none is in force
        (CW mode, which stays on whatever plan is set, ended by InitVar)."""
        cw = self.vna.GetInfo("CWMODE") == "True"
        if (cw or self.vna.GetInfo("CALTYPE") not in ("12 Term", "12 Term (U/T)")) and \
                self.rng.random() < 0.3:
            if cw:
                self.reset("InitVar")
            if self.vna.GetInfo("CALTYPE") not in ("12 Term", "12 Term (U/T)"):
                self.op_calibrate(full=True)
        if self.rng.random() < 0.5:
            self.connect(self.rng.choice(_DEVICES[:4]))
        self.op_measure()

    def op_plan(self):
        rng = self.rng
        low, high = self.span()
        n = rng.choice((2, 11, 21, 51, 101, 201)) if rng.random() < 0.97 \
            else rng.choice((2001, 3001, 5001))
        start = rng.choice((low, low + (high - low) * rng.random() / 2))
        if rng.random() < 0.1:
            start = max(0.3, low - 50)  # outside the calibration: refused with a box
        step = round(max((high - start) / (n - 1) * rng.choice((1, 0.5, 0.1)), 0.0001), 4)
        self.forward("SetFreqPlan", round(start, 3), step, n, rng.choice((-5, 0, -10)), 15000,
                     then=self.swept_plan)

    def swept_plan(self, answer):
        if answer == "OK":
            self.model.cw_grid = False

    def cw_plan(self, answer):
        if answer == "OK":
            self.model.cw_grid = True

    def op_cw(self):
        rng = self.rng
        low, high = self.span()
        f = rng.choice((low, high, high, (low + high) / 2, low + (high - low) * rng.random(),
                        high + 0.01))
        n = rng.choice((2, 11, 101)) if rng.random() < 0.97 else 3001
        f = round(f, 3)

        def judged(answer):
            # Every point is measured at f, so any f of the calibration's
            # span, its ends included, takes any number of points.
            if self.model.cal_span and self.vna.GetInfo("CALTYPE") in _MEASURED:
                inside = low - 1e-6 <= f <= high + 1e-6
                if inside and answer != "OK" or \
                        not low - 1e-3 <= f <= high + 1e-3 and answer == "OK":
                    self.fail_here("SetCWmode(%g, %d) on a calibration of %g to %g MHz answered"
                                   " %r" % (f, n, low, high, answer))
            self.cw_plan(answer)
        self.forward("SetCWmode", f, n, rng.choice((-5, 0)), rng.choice((0.5, 2, 65)),
                     then=judged)

    def op_level(self):
        self.forward("SetEnhance", "POWR", self.rng.choice((-10, -5, 0, 5)))

    def op_plane(self):
        rng = self.rng
        para = rng.choice(_PARAMS)
        if rng.random() < 0.5:
            para = rng.choice(("S21", "S12", para))
            if rng.random() < 0.8:
                self.measure_a_two_port()  # as a script measures, then fits
            # The mirror takes the plane the fit gave, not a fit of its own.
            expected = self.auto_plane(para)
            answer = self.call("SetRef", para, "AUTO")
            try:
                plane = float(answer)
            except ValueError:
                return
            self.counts["AUTO planes judged"] += expected is not None
            if expected is not None and abs(plane - expected) > 2e-3:
                self.fail_here("SetRef(%r, \"AUTO\") answered %s m; the device %s has %g m of"
                               " air line in it" % (para, answer, self.model.traces[para][0],
                                                    expected))
            self.mirror_plane(para, plane)
            return
        self.forward("SetRef", para, rng.choice((0, 0, 0.001, 0.01, -0.02)))

    def mirror_plane(self, para, plane):
        """The mirror given the plane AUTO set. SetRef takes a length within
        10 m of the medium, AUTO's fit any plane (20 m on a
        trace of noise): a longer one goes as a length in a medium of EFFD 4
        or 16, exactly a half or a quarter of it, EFFD then 1 again as the
        test leaves it. One of 40 m or more is set back to 0 in both, as a
        script would."""
        for effd in (1, 4, 16):
            length = plane / math.sqrt(effd)
            if abs(_single(length)) < 10:
                break
        else:
            self.log.append("(a plane of %g m set back)" % plane)
            self.forward("SetRef", para, 0)
            return
        answers = []
        for name, args in ((("SetEnhance", ["EFFD", effd]),) if effd != 1 else ()) + \
                (("SetRef", [para, length]),) + \
                ((("SetEnhance", ["EFFD", 1]),) if effd != 1 else ()):
            answers.append(self.mirror.ask({"op": "call", "name": name, "args": args})["answer"])
        if answers != (["OK", "0", "OK"] if effd != 1 else ["0"]):
            self.fail_here("the mirror answered %r to the plane of %g m AUTO set (SetRef(%r, %r)"
                           " with EFFD %d)" % (answers, plane, para, length, effd))
        self.fresh_cache.clear()
        self.check_reads()

    def auto_plane(self, para):
        """The plane (m) AUTO fits to a transmission the ideal devices'
        model computes, read without a reason: a line's delay as air line
        whatever plane the trace was measured with (the fit answers the
        whole plane), where the trace turns less than a quarter turn a
        step; None where the model has no such answer."""
        ideal = self.ideal(para) if para in ("S21", "S12") and para in self.last_reads else None
        if ideal is None:
            return None
        under, cw = ideal
        device = self.model.traces[para][0]
        if cw is not None or under["deembed"] or under["zo"] != 50 and not under["external"]:
            return None
        if device.startswith("line:"):
            length = ideal_devices.C * float(device[5:]) * 1e-12
        elif device == "thru" or device.startswith("attenuator:"):
            length = 0.0
        else:
            return None
        # The slope left past a quarter turn a step (the plane in force far
        # off the device's) has no one fit: the phase wraps between points.
        left = length - under["planes"][_PARAMS.index(para)]
        if abs(left) * float(under["plan"].split(",")[2]) / ideal_devices.C > 0.25:
            return None
        return length

    def op_zo(self):
        zo, external = self.rng.choice((50, 75, 100)), self.rng.random() < 0.5
        if self.rng.random() < 0.4:
            # The impedance in force, its external match switched in or out
            # (at 50 ohm there is none to switch: one of another put in).
            zo, external = int(float(self.vna.GetInfo("SYSZO"))), \
                self.vna.GetInfo("EXMATCH") != "1"
            if zo == 50:
                zo, external = self.rng.choice((75, 100)), True

        def converted(answer):
            # The traces are converted in place to the impedance a Measure
            # now refers them to; those measured through an external match
            # are not what a Measure without it gives, and stay so.
            if answer == "OK":
                for under in self.model.under.values():
                    if not under["external"]:
                        under["zo"] = zo if zo != 50 and not external else 50
        self.forward("SetSysZo", zo, external, then=converted)

    def op_embedding(self):
        what = self.rng.choice(("DEM1", "DEM2", "APPLYDEM", "APPLYDEM"))
        if what != "APPLYDEM":
            self.model.networks += 1  # the port's arrays may change, read whole or not
        self.forward("SetEnhance", what,
                     self.network if what != "APPLYDEM" else self.rng.choice(("ON", "OFF")))

    def op_aver(self):
        self.forward("SetEnhance", "AVER", self.rng.choice((1, 1, 2, 4)))

    def op_smooth(self):
        self.forward("SetEnhance", "SMOO", self.rng.choice((0, 0, 0, 2, 5)))

    def op_calibrate(self, full=False):
        rng = self.rng
        # The full two-port types most: the ideal devices' model, AUTO's
        # plane and the violation lists judge what they measure.
        caltype = rng.choices(("S11", "S21", "S11+S21", "ALL", "ALLN", "ALLUT"),
                              (0, 0, 0, 3, 1.5, 1.5) if full else (1, 1, 1, 3, 1.5, 1.5))[0]
        if caltype == "ALLN" and self.model.thru_data is False and rng.random() < 0.7:
            caltype = "ALL"
        if rng.random() < 0.2 and not full:
            if self.forward("SetCWmode", rng.choice((1000, 2500)), rng.choice((2, 11)), -5,
                            2, then=self.cw_plan) == "OK":
                self.measure_standards(caltype)
            return
        self.calibrate(caltype, (rng.choice((100, 500, 1000, 2000)), rng.choice((5, 10, 20)),
                                 rng.choice((11, 51, 101)), -5, 15000))

    def op_device(self):
        self.connect(self.rng.choice(_DEVICES))

    def op_memory(self):
        model = self.model
        para = self.rng.choice(_PARAMS)

        def stored(answer):
            if answer == "OK":
                model.memories[para] = model.traces.get(para)
        self.call("SaveToMem", para, then=stored)

    def op_maths(self):
        model = self.model
        para = self.rng.choice(_PARAMS)
        func = self.rng.choice(("/", "/", "+", "-", "RESTORE"))

        def combined(answer):
            if answer != "OK":
                return
            if func == "RESTORE":
                # With no maths in force there is nothing to undo: the trace
                # stays as measured.
                trace = model.traces.get(para)
                if trace is not None and trace[1]:
                    model.traces[para] = model.restores.get(para)
                return
            if para not in model.memories:
                self.fail_here('AppMemMath answered "OK" with no %s memory stored' % para)
            trace = model.restores[para] = model.traces.get(para)
            model.traces[para] = None if trace is None else (
                trace[0], trace[1] + ((func, model.memories[para]),))
        self.call("AppMemMath", para, func, then=combined)

    def op_limits(self, para=None):
        rng = self.rng
        para = para or rng.choice(_PARAMS)
        segment = rng.randint(1, 8)
        limits = self.model.limits

        def stored(answer):
            # Reversed ends are stored too ("OK" with a reason), and cover
            # nothing; a refused segment is reset.
            if answer == "OK" and ends is not None:
                limits[(para, segment)] = ends
            else:
                limits.pop((para, segment), None)
        if rng.random() < 0.15:
            ends = None
            self.call("SetLimits", segment, para, "RESET", 0, 0, 0, then=stored)
            return
        low, high = self.span()
        a = low + (high - low) * rng.random()
        b = a + (high - low) * rng.random() / 2
        if rng.random() < 0.15:
            a, b = b, a  # the ends reversed
        if rng.random() < 0.1:
            a, b = high + 100, high + 500  # beyond the plan
        bottom = rng.choice((-60, -10, -3, -1))
        top = bottom + rng.choice((2, 4, 30, 70))
        if rng.random() < 0.05:
            top = bottom - 2  # every point covered breaks a limit
        a, b = round(a, 3), round(b, 3)
        ends = (a * 1e6, b * 1e6, bottom, top)
        self.call("SetLimits", segment, para, a, b, bottom, top, then=stored)

    def op_test_limits(self):
        para = self.rng.choice(_PARAMS)
        if self.rng.random() < 0.2:
            self.limits_of_part_of_plan(para)
            return
        if self.rng.random() < 0.5:
            self.op_limits(para)
        if self.rng.random() < 0.8:
            self.measure_a_two_port()  # as a script measures, then tests
        # A "Pass" with a reason says what it did not test.
        answer = self.call("TestLimits", para, 0, 0, "LOGMAG")
        # Of a trace read without a reason, a test of the whole plan answers
        # "Pass" or the violations.
        if answer == "Error" and para in self.last_reads:
            self.fail_here("TestLimits(%r, 0, 0, \"LOGMAG\") answered \"Error\" of a trace"
                           " read without a reason" % para)
        if answer == "Pass" and self.read("TestLimits", para, 0, 0, "LOGMAG")[1] is None:
            self.check_pass(para)
        self.check_violations(para, answer)

    def limits_of_part_of_plan(self, para):
        """TestLimits of a part of the plan: "Error" where the part is no
        part of it (its low end not below its high end, or its high end
        nearest to no point of the plan), and not of a trace read without a reason
        where it is."""
        plan = self.vna.GetInfo("FREQPLAN").split(",")
        if self.vna.GetInfo("CWMODE") == "True" or float(plan[2]) == 0:
            return
        first, last = float(plan[0]) / 1e6, float(plan[1]) / 1e6
        low = round(first + (last - first) * self.rng.random(), 3)
        high = round(self.rng.choice((low + (last - low) * self.rng.random(), low - 1, last + 5)),
                     3)
        answer = self.call("TestLimits", para, low, high, "LOGMAG")
        # A frequency is taken as its nearest point: past the last by more
        # than half a step it is none.
        step = float(plan[2]) / 1e6
        if low > 0 and (high <= low or high > last + 0.51 * step):
            if answer != "Error":
                self.fail_here("TestLimits(%r, %g, %g) of a plan from %g to %g MHz answered %r"
                               % (para, low, high, first, last, answer))
        elif low < high < last - 1e-3 and answer == "Error" and para in self.last_reads:
            self.fail_here("TestLimits(%r, %g, %g) of a plan from %g to %g MHz answered \"Error\""
                           % (para, low, high, first, last))

    def check_violations(self, para, answer):
        """The violations TestLimits lists of a trace the ideal devices'
        model computes: each point a segment covers, outside its limits,
        and no other, by the segments the test set. Points within 0.2 dB of
        a limit (of the values the noise allows) or 1 Hz of a segment's end
        may go either way. Smoothing leaves a trace flat within 0.02 dB as
        it is, where it lies well above the noise: its weights, negative at
        the window's ends, sum to little, and a matched port's noise
        smoothed in dB may read anything (+30 dB)."""
        if para not in self.last_reads or self.ideal(para) is None:
            return
        under, cw = self.ideal(para)
        xs = [x for x, _ in self.last_reads[para]]
        values = self.ideal_values(para, xs)
        if self.vna.GetInfo("SMOOSET") != "0":
            db = [ideal_devices.logmag(v) for v in values]
            if max(db) - min(db) > 0.02 or min(abs(v) for v in values) < 0.1:
                return
        self.counts["violation lists judged"] += 1
        # A CW point is tested, and written, at its step.
        written = [cw + 10 * k for k in range(len(xs))] if cw else xs
        tested = written
        a, r = (_ABS, _REL) if not under["interpolated"] else _SPLINED
        certain, possible = set(), set()
        for f, at, value in zip(tested, written, values):
            # What may be read, as dB: a value below the noise (a matched
            # port's reflection) reads the noise.
            tolerance = a + r * abs(value)
            lowest = ideal_devices.logmag(max(abs(value) - tolerance, 0))
            highest = ideal_devices.logmag(abs(value) + tolerance)
            for segment in range(1, 9):
                ends = self.model.limits.get((para, segment))
                if ends is None:
                    continue
                low, high, bottom, top = ends
                if not low - 1 <= f <= high + 1:
                    continue
                edge = min(abs(f - low), abs(f - high)) <= 1
                for kind, may, must in (("MinLimit", lowest < bottom + 0.2, highest < bottom - 0.2),
                                        ("MaxLimit", highest > top - 0.2, lowest > top + 0.2)):
                    if may:
                        key = (round(at), kind, float(bottom if kind == "MinLimit" else top))
                        possible.add(key)
                        if must and not edge:
                            certain.add(key)
        listed = set()
        if answer != "Pass":
            for at, kind, limit, _ in re.findall(r"(\S+) (MinLimit|MaxLimit) =(\S+) Actual =(\S+)",
                                                 answer):
                listed.add((round(float(at)), kind, float(limit)))
        missing, extra = certain - listed, listed - possible
        if missing or extra:
            self.fail_here("TestLimits(%r) of %s answered %r; by the device's definition it"
                           " breaks %s, and not %s" % (para, self.model.traces[para][0],
                                                       _short(answer), sorted(missing),
                                                       sorted(extra)))

    def op_save_load(self):
        model = self.model
        if model.saved and self.rng.random() < 0.3:
            path = self.rng.choice(model.saved)
        else:
            path = os.path.join(self.home, "cal%d.cal" % len(self.log))
            if self.call("SaveCal", path) != "OK":
                return
            model.saved.append(path)
            model.saved_kits[path] = (model.cal_kit_ideal, dict(model.kit_ideal),
                                      model.thru_data)

        def loaded(answer):
            if answer != "OK":
                self.fail_here("a file SaveCal answered \"OK\" for did not load: %s (%s)"
                               % (answer, last_error_description(VeskControl2.library)))
            self.model.cw_grid = False  # the file's plan, whatever it is
            cal_kit_ideal, kit_ideal, model.thru_data = model.saved_kits[path]
            model.kit_ideal = dict(kit_ideal)
            self.new_cal(cal_kit_ideal)
        self.forward("LoadCal", path, then=loaded)

    def op_reset(self):
        self.reset(self.rng.choice(("InitVar", "FND")))

    def reset(self, name):
        """InitVar, or FND or FNDSN opening the instrument: every setting its
        default; then a response calibration as a script makes one."""
        answer = self.forward(name, *((_USB_SERIAL,) if name == "FNDSN" else ()))
        if answer != ("OK" if name == "InitVar" else _SERIAL):
            self.fail_here("%s answered %r" % (name, answer))
        self.model.kit_ideal, self.model.thru_data = {1: True, 2: True}, False
        self.model.cal_span = None
        self.model.under.clear()
        self.model.raw_under = None
        self.calibrate(self.rng.choice(("S21", "ALL")), (1000, 10, 101, -5, 15000))

    def op_point_reads(self):
        """One point of a trace as GetData, FndPt and GetMem read it, each
        what GetData of every point (or trace() of the memory) answers
        there, with a reason where that has one; GetMem the format's value
        of that point of the memory as sparameter() reads it."""
        rng = self.rng
        para, fmt = rng.choice(_PARAMS), rng.choice(("REAL", "IMAG", "LOGMAG", "PHASE", "LINMAG",
                                                     "SWR"))
        text, reason = self.read("GetData", para, fmt, 0)
        points = _pairs(text)
        k = rng.randint(1, len(points))
        self.log.append("(reads of %s point %d as %s)" % (para, k, fmt))
        one, one_reason = self.read("GetData", para, fmt, k)
        if (one_reason is None) != (reason is None):
            self.fail_here("GetData(%r, %r, %d) carries the reason %r where every point's"
                           " read carries %r" % (para, fmt, k, one_reason, reason))
        self.same_values("GetData(%r, %r, %d)" % (para, fmt, k), _pairs(one), [points[k - 1]],
                         fmt == "PHASE")
        if self.vna.GetInfo("CWMODE") != "True":
            self.check_found_points(para, fmt, points, k, reason)
        (x, values), memory_reason = self.read("trace", para, fmt, True)
        answer, point_reason = self.read("GetMem", para, fmt, k)
        if (point_reason is None) != (memory_reason is None):
            self.fail_here("GetMem(%r, %r, %d) carries the reason %r where trace(memory=True)"
                           " carries %r" % (para, fmt, k, point_reason, memory_reason))
        self.same_values("GetMem(%r, %r, %d)" % (para, fmt, k), _pairs(answer),
                         [(x[k - 1], values[k - 1])], fmt == "PHASE", "trace(memory=True)")
        (x, values), _ = self.read("sparameter", para, True)
        self.check_format("GetMem(%r, %r, %d)" % (para, fmt, k), _pairs(answer), [x[k - 1]],
                          [values[k - 1]], fmt)
        self.counts["point reads"] += 1

    def check_found_points(self, para, fmt, points, k, reason):
        """FndPt at point k's frequency, and its peak and minimum: each that
        point of the trace, with a reason where the trace has one. The
        search reads each point's value as a 32-bit float and keeps the
        first of equal ones: values GetData writes apart may
        be a tie there. Its frequency, a 32-bit float of MHz, is taken as
        the nearest point (halves up), which on a plan of steps of a few
        hundred Hz may be a neighbour of point k."""
        x = points[k - 1][0]
        values = [_single(v) for _, v in points]
        start, _, step = (float(v) for v in self.vna.GetInfo("FREQPLAN").split(",")[:3])
        nearest = min(max(int(math.floor((_single(x / 1e6) * 1e6 - start) / step + 1.5)), 1),
                      len(points))
        for func, at in (("NORMAL", nearest - 1), ("PK", values.index(max(values))),
                         ("MIN", values.index(min(values)))):
            answer, found_reason = self.read("FndPt", x / 1e6, para, fmt, func)
            if (found_reason is None) != (reason is None):
                self.fail_here("FndPt(%g, %r, %r, %r) carries the reason %r where the trace"
                               " carries %r" % (x / 1e6, para, fmt, func, found_reason, reason))
            fields = answer.split(",")
            if len(fields) != 3 or int(float(fields[2])) - 1 != at:
                self.fail_here("FndPt(%g, %r, %r, %r) answered %r; the trace's point %d is %s"
                               % (x / 1e6, para, fmt, func, answer, at + 1, points[at]))
            self.same_values("FndPt(%g, %r, %r, %r)" % (x / 1e6, para, fmt, func),
                             [(float(fields[0]), float(fields[1]))], [points[at]],
                             fmt == "PHASE")

    def op_close(self):
        """CloseVNA: what needs the instrument then answers its failure text,
        the reason saying none is open, while the traces read as before (the
        mirror, never closed, measures what they hold); FND or FNDSN opens
        it again, with the defaults, and an FNDSN of a serial number no
        instrument has answers 0 and leaves it closed."""
        if self.call("CloseVNA") != "OK":
            self.fail_here("CloseVNA of the open instrument did not answer \"OK\"")
        self.check_closed()
        how = self.rng.choice(("FND", "FNDSN", "FNDSN", "nobody"))
        if how == "nobody":
            # Not given the mirror either, which measures what the traces hold.
            if self.call("FNDSN", "VK6Q09999") != "0":
                self.fail_here("FNDSN of a serial number no instrument has did not answer 0")
            self.check_closed(after_fndsn=True)
            how = "FND"
        self.reset(how)

    def check_closed(self, after_fndsn=False):
        for method, args, failure in (("Measure", ("ALL",), "Error"),
                                      ("SetRXQ", (), "No Response"),
                                      ("GetInfo", ("STAT",), "E"), ("CloseVNA", (), "Error"),
                                      ("SetTrig", ("Free",), "No Response"),
                                      ("SetSigGen", ("CW", 1000, 0), "Error")):
            answer, reason = self.read(method, *args)
            if str(answer) != failure or "no instrument" not in (reason or ""):
                self.fail_here("%s%r with no instrument open answered %r (%s); %r with a"
                               " reason saying none is open is what it says"
                               % (method, args, answer, reason, failure))
        # After an FNDSN that opened nothing it has no serial number to answer,
        # and says so.
        serial, reason = self.read("GetInfo", "SN")
        if (serial, reason) != (_SERIAL, None) and \
                not (after_fndsn and "no instrument" in (reason or "")):
            self.fail_here("GetInfo(\"SN\") after CloseVNA answered %r, not the serial number"
                           " read last" % (self.read("GetInfo", "SN"),))
        self.counts["closed"] += 1

    def op_info(self):
        """DLLVer answers the version, ResetErr "OK" and clears the error
        flag; neither changes what the traces read."""
        if self.rng.random() < 0.5:
            if self.read("DLLVer") != ("V1.5 Feb 2019", None):
                self.fail_here("DLLVer answered %r" % (self.read("DLLVer"),))
            return
        if self.call("ResetErr") != "OK":
            self.fail_here("ResetErr did not answer \"OK\"")
        if self.read("GetInfo", "ERRFLAG") != ("OK", None):
            self.fail_here("GetInfo(\"ERRFLAG\") after ResetErr answered %r"
                           % (self.read("GetInfo", "ERRFLAG"),))

    # The methods that show a window, without a display: each answers as if
    # it were closed unused, plainly, and strict mode raises InterfaceRefused
    # -5 with that answer.
    _WINDOWS = (("SelectSigGen", ()), ("SelectP1dB", ()), ("SelectAMPM", ()),
                ("SelectSaveMeas", ()), ("InsDiag", ()), ("SelectCal", ("?",)),
                ("SelectKit", ("?", 1)), ("SelectKit", ("?", 2)), ("LoadCal", ("?",)),
                ("SaveCal", ("?",)))

    def op_windows(self):
        name, args = self.rng.choice(self._WINDOWS)
        plain = getattr(self.vna, name)(*args)
        try:
            answer = getattr(self.strict, name)(*args)
            self.fail_here("strict %s%r answered %r with no window shown" % (name, args, answer))
        except VeskControl2.InterfaceRefused as e:
            # The package gives an answer of nothing as "".
            if e.number != -5 or e.answer != ("" if plain is None else plain):
                self.fail_here("strict %s%r raised %r (answer %r); the plain call answered %r"
                               % (name, args, e, e.answer, plain))
        self.log.append("%s%r -> %r (no window)" % (name, args, plain))
        self.check_reads()

    def op_amplifier(self):
        """The P1dB and AM-to-PM tests of the amplifier at a point of the
        plan: calibrated through a thru, each reads what the amplifier's
        model gives; refused, with its reason, where no calibration serves
        (P1dB: an S21 or full one other than the unknown thru's) or the
        frequency's nearest point (halves up) is none of the plan's."""
        rng, model = self.rng, self.model
        plan = [float(v) for v in self.vna.GetInfo("FREQPLAN").split(",")]
        if self.vna.GetInfo("CWMODE") == "True" or plan[2] == 0:
            return
        first, last, step = plan[:3]
        mhz = round((first + step * rng.randint(0, int(round((last - first) / step)))) / 1e6, 6)
        if rng.random() < 0.1:
            mhz = round(last / 1e6 + 50, 3)  # outside the plan, or nearest its last point
        # The tests take the point nearest the frequency, so within half a
        # step of the plan is inside.
        nearest = math.floor((mhz * 1e6 - first) / step + 0.5)
        inside = 0 <= nearest <= int(plan[3]) - 1
        caltype = self.vna.GetInfo("CALTYPE")
        device = model.device
        try:
            if rng.random() < 0.5:
                serves = caltype in ("S21", "12 Term")
                self.connect("thru")
                answer = self.forward("DoP1dBCal", 0, 0, mhz, connect="thru")
                if (answer == "OK") != (serves and inside):
                    self.fail_here("DoP1dBCal at %g MHz under a calibration %s of %g to %g MHz"
                                   " answered %r" % (mhz, caltype, first / 1e6, last / 1e6,
                                                     answer))
                if answer != "OK":
                    return
                self.connect("amplifier")
                answer = self.forward("DoP1dBMeas", connect="amplifier", same=False)
                if _number(answer) is None or abs(_number(answer) - _P1DB_OUT) > 0.3:
                    self.fail_here("DoP1dBMeas at %g MHz answered %s dBm; the amplifier"
                                   " compresses 1 dB at %g dBm out" % (mhz, answer, _P1DB_OUT))
                self.counts["P1dB"] += 1
                return
            self.connect("thru")
            answer = self.forward("DoAMPMCal", 0, 0, mhz, connect="thru")
            if (answer == "OK") != inside:
                self.fail_here("DoAMPMCal at %g MHz on a plan of %g to %g MHz answered %r"
                               % (mhz, first / 1e6, last / 1e6, answer))
            if answer != "OK":
                return
            pin = rng.choice((-15, -10, -4, 0))
            self.connect("amplifier")
            answer = self.forward("DoAMPMMeas", pin, connect="amplifier", same=False)
            want = ampm_readout(pin)
            # 5 % (the input power placed from the gain measured) and the
            # noise of a small coefficient.
            if _number(answer) is None or abs(_number(answer) - want) > 0.05 * want + 0.01:
                self.fail_here("DoAMPMMeas(%g) at %g MHz answered %s degrees/dB; the"
                               " amplifier's model reads %.3f" % (pin, mhz, answer, want))
            self.counts["AM-to-PM"] += 1
        finally:
            self.connect(device)

    def op_kit(self):
        """A kit set from values and data files, saved and selected again,
        read back as set (the offsets given in mm held in m, their delays
        the offsets over c); a data file one row short refused
        naming its line, the kit as it was. A kit other than the default
        one (another open, offset standards) leaves the calibrations made
        with it out of the ideal devices' model."""
        rng, model = self.rng, self.model
        port = rng.choice((1, 2))
        load, thru, short = self.kit_data
        what = rng.choice(("default", "default", "other", "offsets", "short file",
                           "save and select"))
        before = self.kit_read(port)
        reasons = []

        def reason_kept(answer):
            reasons.append(last_error_description(VeskControl2.library))
        if what == "save and select":
            path = os.path.join(self.home, "kit%d.kit" % len(self.log))
            if self.call("SaveKit", path, port) != "OK":
                self.fail_here("SaveKit(%r, %d) did not answer \"OK\"" % (path, port))
            model.kit_files[path] = (model.kit_ideal[port], before)
            path = rng.choice(sorted(model.kit_files))
            to = rng.choice((1, 2))
            if self.forward("SelectKit", path, to, then=reason_kept) != "OK":
                self.fail_here("SelectKit(%r, %d) of a kit SaveKit wrote answered %r (%s)"
                               % (path, to, self.log[-1], reasons[0]))
            model.kit_ideal[to], saved = model.kit_files[path]
            if to == 1:
                model.thru_data = None  # as the file holds it
            read = self.kit_read(to)
            if any(read[key] != saved[key] for key in saved if key != "KIT1T"):
                self.fail_here("the port-%d kit reads %r after SelectKit of a file that SaveKit"
                               " wrote of %r" % (to, read, saved))
            return
        c = (2.5e-15 if what != "other" else 12e-15, 2.9e-25, -1e-35, 2.4e-46)
        offsets = rng.choice(((1.5, 2), (0, 3.25), (10, 0))) if what in ("other", "offsets") \
            else (0, 0)
        with_load = rng.random() < 0.5 or what == "short file"
        with_thru = port == 1 and rng.random() < 0.6
        answer = self.forward("SetKit", "K%d" % len(self.log), "Male", *offsets, *c, 0, 0, 0, port,
                              with_load, (short if what == "short file" else load)
                              if with_load else "", with_thru, thru if with_thru else "",
                              then=reason_kept)
        if what == "short file":
            if answer != "Error" or "line 200" not in reasons[0]:
                self.fail_here("SetKit with a load data file of 200 rows answered %r (%s)"
                               % (answer, reasons[0]))
            if self.kit_read(port) != before:
                self.fail_here("a SetKit refused changed the port-%d kit" % port)
            return
        if answer != "OK":
            self.fail_here("SetKit of port %d answered %r (%s)" % (port, answer, reasons[0]))
        model.kit_ideal[port] = what == "default"
        # Without data files the port-1 kit keeps its thru data, and the
        # port-2 kit its load data; the port-1 kit's load data are gone.
        if with_thru:
            model.thru_data = True
        load_data = "1" if with_load else "0" if port == 1 else before["KITL"]
        thru_data = "1" if with_thru else before.get("KIT1T")
        read = self.kit_read(port)
        held = {}
        for key, mm in (("KITSHORTOFF", offsets[0]), ("KITOPENOFF", offsets[1])):
            metres = _single(mm / 1000)
            held[key] = (metres, _single(metres / ideal_devices.C))
        if any(not math.isclose(float(v), w, rel_tol=1e-6)
               for v, w in zip(read["KITC"].split(","), c)) or read["KITL"] != load_data or \
                port == 1 and read["KIT1T"] != thru_data or \
                any(not math.isclose(float(v), w, rel_tol=1e-6, abs_tol=1e-30)
                    for key in held for v, w in zip(read[key].split(","), held[key])):
            self.fail_here("the port-%d kit reads back %r after SetKit with offsets of %g and"
                           " %g mm, held as %r (m, s)" % (port, read, offsets[0], offsets[1],
                                                          held))

    def kit_read(self, port):
        read = {key: self.vna.GetInfo("%s%d" % (key, port))
                for key in ("CALKIT", "KITC", "KITL", "KITIND", "KITOPENOFF", "KITSHORTOFF")}
        if port == 1:
            read["KIT1T"] = self.vna.GetInfo("KIT1T")
        return read

    def op_rxq(self):
        """SetRXQ sends the receivers' set-up of the calibration in force:
        "OK" with a plan loaded; what is measured after is as before."""
        if self.forward("SetRXQ") != "OK":
            self.fail_here("SetRXQ with a plan loaded did not answer \"OK\"")
        if self.rng.random() < 0.7:
            self.op_measure()

    def op_siggen(self):
        """The signal generator's CW output at a frequency and level, or off:
        "OK"; a mode other than CW or a value out of range refused. It takes
        the port-1 level as its own: traces measured at another then read
        with a reason (the settings' model sees the level in the plan)."""
        rng = self.rng
        mode, mhz = rng.choice(("CW", "CW", "cw", "AM")), rng.choice((1000, 2500.5, 7000))
        level = rng.choice((-10, 0, 5, 7, -100))
        # The level is the last field of a swept plan, the third of a CW
        # plan's four (a swept plan in CW mode reads as the swept one).
        plan = self.vna.GetInfo("FREQPLAN").split(",")
        before = float(plan[2 if len(plan) == 4 else 4])
        answer = self.forward("SetSigGen", mode, mhz, level)
        good = mode.upper() == "CW" and (level == -100 or mhz <= 6080 and -20 <= level <= 6)
        if (answer == "OK") != good:
            self.fail_here("SetSigGen(%r, %g, %g) answered %r" % (mode, mhz, level, answer))
        # The level stays the port-1 level of later sweeps: the next one
        # loads the plan again at it, so what it measures is swept there.
        plan = self.vna.GetInfo("FREQPLAN").split(",")
        now = float(plan[2 if len(plan) == 4 else 4])
        if answer == "OK" and level != -100 and now != level:
            self.fail_here("after SetSigGen(%r, %g, %g) the plan's level is %g dBm"
                           % (mode, mhz, level, now))
        if rng.random() < 0.6:
            self.op_measure()

    def op_trig(self):
        """SetTrig: "Free" (a Measure runs at once) "OK", GetInfo("TRIG")
        reading it; a mode not written exactly so refused with its reason.
        An external trigger is never given the virtual instrument here."""
        mode = self.rng.choice(("Free", "Free", "free", "Positive "))
        answer = self.forward("SetTrig", mode)
        if (answer == "OK") != (mode == "Free") or self.vna.GetInfo("TRIG") != "0":
            self.fail_here("SetTrig(%r) answered %r, and GetInfo(\"TRIG\") reads %r"
                           % (mode, answer, self.vna.GetInfo("TRIG")))

    def op_zconversion(self):
        """ZConversion of a set of S-parameters: what the ideal devices'
        conversion gives (mismatched and lossy sets, any two impedances), or
        "Error" where ZoOld + ZoNew is 0."""
        rng = self.rng
        old, new = rng.choice((50, 75, 25, 100)), rng.choice((50, 75, 25, 100, 12.5))
        if rng.random() < 0.1:
            new = -old
        s = {p: complex(round(rng.uniform(-0.6, 0.6), 4), round(rng.uniform(-0.6, 0.6), 4))
             for p in _PARAMS}
        args = [old, new] + [part for p in ("S11", "S21", "S12", "S22")
                             for part in (s[p].real, s[p].imag)]
        answer, reason = self.read("ZConversion", *args)
        self.log.append("ZConversion%r -> %r" % (tuple(args), _short(answer)))
        if new == -old:
            if answer != "Error" or reason is None:
                self.fail_here("ZConversion from %g to %g ohm answered %r" % (old, new, answer))
            return
        want = ideal_devices.renormalised(s, new, old)
        got = [float(v) for v in answer.split(",")]
        for k, p in enumerate(("S11", "S21", "S12", "S22")):
            value = complex(got[2 * k], got[2 * k + 1])
            if abs(value - want[p]) > 1e-5 + 1e-5 * abs(want[p]):
                self.fail_here("ZConversion from %g to %g ohm of %s answered %s %s; its"
                               " conversion is %s" % (old, new, args[2:], p, _c(value),
                                                      _c(want[p])))
        self.counts["ZConversion"] += 1

    def op_handover(self):
        """This thread closes its link while a second thread asks for the
        instrument: FND there answers 1234 where the close came first and 0
        (naming this thread) where it came after, and nothing in between;
        the second thread closes it again, and this one opens it anew."""
        out, closing = {}, {}
        started = threading.Event()

        def other():
            v = VeskControl2.VeskVNA_2()
            try:
                started.set()
                for _ in range(50):
                    begun = time.monotonic()
                    serial = v.FND()
                    out.setdefault("answers", []).append(
                        (begun, time.monotonic(), serial,
                         last_error_description(VeskControl2.library)))
                    if serial or "closed" in closing:
                        break
                out["close"] = v.CloseVNA() if serial else None
            except BaseException as e:  # told by the test's thread
                out["raised"] = repr(e)
            finally:
                v.close()
        worker = threading.Thread(target=other, daemon=True)
        worker.start()
        started.wait(_CALL_LIMIT)
        closing["begun"] = time.monotonic()
        answer = self.call("CloseVNA")
        closing["closed"] = time.monotonic()
        worker.join(_CALL_LIMIT)
        if worker.is_alive() or "raised" in out or answer != "OK":
            self.fail_here("CloseVNA answered %r while a second thread called FND: %r"
                           % (answer, out))
        self.log.append("(a second thread: FND %s)"
                        % ", ".join(str(serial) for _, _, serial, _ in out["answers"]))
        for begun, ended, serial, reason in out["answers"]:
            before = ended < closing["begun"]    # wholly before the close
            after = begun > closing["closed"]    # wholly after it
            if serial not in (0, int(_SERIAL)) or serial and before or not serial and after \
                    or not serial and "open on another thread" not in reason and not after:
                self.fail_here("a second thread's FND answered %r (%s), %s this thread's"
                               " CloseVNA" % (serial, reason, "before" if before else "after"
                                              if after else "while it ran"))
        if out["answers"][-1][2] and out["close"] != "OK":
            self.fail_here("the second thread's CloseVNA answered %r" % out["close"])
        self.counts["handed over" if out["answers"][-1][2] else "kept"] += 1
        self.reset("FND")

    def op_second_thread(self):
        """A second thread with an object of its own calls while this one
        measures and reads: the instrument this thread holds is not opened
        there (FND answers 0, the reason naming the other thread), its own
        traces hold nothing measured, its Measure answers "Error", its
        ZConversion what the conversion gives, this thread's object is
        refused to it; and this thread's answers are what they are alone."""
        out = {}
        args = (50, 75, 0.1, -0.2, 0.5, 0.3, 0.5, 0.3, -0.1, 0.05)

        def other():
            v = VeskControl2.VeskVNA_2()
            try:
                for name, call in (("FND", lambda: v.FND()),
                                   ("GetData", lambda: v.GetData("S21", "REAL", 0)),
                                   ("Measure", lambda: v.Measure("ALL")),
                                   ("ZConversion", lambda: v.ZConversion(*args)),
                                   ("FREQPLAN", lambda: v.GetInfo("FREQPLAN"))):
                    out[name] = (call(), last_error_description(VeskControl2.library))
                try:
                    self.vna.GetInfo("CALTYPE")
                    out["refused"] = False
                except VeskControl2.InterfaceRefused:
                    out["refused"] = True
            except BaseException as e:  # told by the test's thread
                out["raised"] = repr(e)
            finally:
                v.close()
        worker = threading.Thread(target=other, daemon=True)
        self.log.append("(a second thread calls FND, GetData, Measure, ZConversion, GetInfo)")
        worker.start()
        self.op_measure()
        worker.join(_CALL_LIMIT)
        if worker.is_alive():
            self.fail_here("the second thread's calls did not end in %d s" % _CALL_LIMIT)
        if "raised" in out:
            self.fail_here("the second thread's calls raised %s" % out["raised"])
        s = {"S11": complex(0.1, -0.2), "S21": complex(0.5, 0.3), "S12": complex(0.5, 0.3),
             "S22": complex(-0.1, 0.05)}
        want = ideal_devices.renormalised(s, 75)
        got = [float(v) for v in out["ZConversion"][0].split(",")]
        values = [float(v) for v in out["GetData"][0].split(",")[1::2]]
        if out["FND"][0] != 0 or "open on another thread" not in out["FND"][1] or \
                out["Measure"][0] != "Error" or \
                "no instrument is open" not in out["Measure"][1] or \
                not out["GetData"][1] or any(values) or not out["refused"] or \
                any(abs(complex(got[2 * k], got[2 * k + 1]) - want[p]) > 1e-5
                    for k, p in enumerate(("S11", "S21", "S12", "S22"))):
            self.fail_here("the second thread's calls answered %r" % (out,))
        self.counts["second thread"] += 1

    # The checks.

    def fail_here(self, what):
        raise _Failure(what, list(self.log))

    def read(self, method, *args):
        """(answer, reason) of a read through both objects: the strict one
        raises exactly when the plain one leaves a reason, and both answer
        the same."""
        plain = getattr(self.vna, method)(*args)
        plain_reason = last_error_description(VeskControl2.library) or None
        if plain_reason is not None and plain_reason.startswith("resultSize = "):
            plain_reason = None  # how the package fetches a long answer, no reason of it
        try:
            answer, raised, reason = getattr(self.strict, method)(*args), False, None
        except VeskControl2.FailureAnswer as e:
            answer, raised, reason = e.answer, True, e.reason
        if method in ("sparameter", "trace"):  # lists, where numpy would give arrays
            plain, answer = tuple(map(list, plain)), tuple(map(list, answer))
        if (plain_reason is None) != (reason is None):
            self.fail_here("%s%r: plain mode's reason %r, strict mode's %r"
                           % (method, args, plain_reason, reason))
        if raised and reason is None:
            reason = "(a failure answer)"
        if plain != answer:
            self.fail_here("%s%r: the plain and the strict object answered differently"
                           % (method, args))
        return answer, reason

    def fresh(self, device, raw=False):
        key = (device, raw)
        if key not in self.fresh_cache:
            reply = self.mirror.ask({"op": "fresh", "device": device, "raw": raw})
            self.fresh_cache[key] = reply if reply["answer"] == "OK" else None
        return self.fresh_cache[key]

    def expected(self, para, expectation, memory=False):
        """[[x, value, tolerance] ...] that a Measure under the settings in
        force gives for an expectation, as sparameter() reads it, None where
        none does. A memory's x is in Hz in CW mode too, where the trace's
        is in s: there it is not compared (None)."""
        if expectation is None:
            return None
        device, maths = expectation
        fresh = self.fresh(device)
        if fresh is None or para not in _MEASURED.get(fresh["caltype"], ()):
            return None
        points = [[None if memory and fresh["cw"] else x, complex(re, im),
                   _ABS + _REL * abs(complex(re, im))] for x, re, im in fresh["complex"][para]]
        for func, stored in maths:
            other = self.expected(para, stored)
            if other is None or len(other) != len(points):
                return None
            for p, m in zip(points, other):
                if func == "+":
                    p[1], p[2] = p[1] + m[1], p[2] + m[2]
                elif func == "-":
                    p[1], p[2] = p[1] - m[1], p[2] + m[2]
                elif abs(m[1]) > 3 * m[2]:
                    q = p[1] / m[1]
                    p[1], p[2] = q, (p[2] + abs(q) * m[2]) / abs(m[1])
                else:
                    p[1], p[2] = 0, math.inf  # divided by noise: any value
        return points

    def compare(self, what, points, expectation, para, memory=False):
        expected = self.expected(para, expectation, memory)
        if expected is None:
            self.fail_here("%s answered values without a reason, and no Measure under the"
                           " settings in force gives any" % what)
        if len(points) != len(expected):
            self.fail_here("%s answered %d points without a reason; a Measure under the"
                           " settings in force gives %d" % (what, len(points), len(expected)))
        for k, ((x, value), (x0, value0, tolerance)) in enumerate(zip(points, expected)):
            if x0 is not None and not math.isclose(x, x0, rel_tol=1e-9, abs_tol=1e-12) or \
                    abs(value - value0) > tolerance:
                self.fail_here("%s answered at point %d (%g, %s) without a reason; a Measure"
                               " under the settings in force gives (%g, %s)"
                               % (what, k + 1, x, _c(value), x if x0 is None else x0,
                                  _c(value0)))

    def check_reads(self):
        model = self.model
        self.last_reads = {}
        now = self.settings_now()
        smoothing = self.smoothing()
        for para in _PARAMS:
            real, reason = self.read("GetData", para, "REAL", 0)
            imag, imag_reason = self.read("GetData", para, "IMAG", 0)
            if (reason is None) != (imag_reason is None):
                self.fail_here("GetData(%r) carries a reason in one format only" % para)
            (x, values), complex_reason = self.read("sparameter", para)
            if (reason is None) != (complex_reason is None):
                self.fail_here("GetData(%r) and sparameter(%r) differ in carrying a reason"
                               % (para, para))
            # GetData's values are those of the trace sparameter() reads,
            # smoothed as SMOO says, with a reason or without: what the
            # mirror is compared with below is what GetData answers.
            for fmt, text in (("REAL", real), ("IMAG", imag)):
                self.check_format("GetData(%r, %r, 0)" % (para, fmt), _pairs(text), x, values,
                                  fmt, smoothing)
            if reason is None:
                points = list(zip(x, values))
                self.compare("sparameter(%r)" % para, points, model.traces.get(para), para)
                self.last_reads[para] = points
                self.check_settings_kept("%s read" % para, model.under.get(para), now)
                self.check_numbers(para, points)
            if _PARAMS[len(self.log) % 4] == para:  # one parameter a call, in turn
                self.check_trace(para, reason)
            (x, values), reason = self.read("sparameter", para, True)
            if reason is None:
                if para not in model.memories:
                    self.fail_here("the %s memory was read without a reason, and SaveToMem(%r)"
                                   " never answered \"OK\"" % (para, para))
                self.compare("sparameter(%r, memory=True)" % para, list(zip(x, values)),
                             model.memories[para], para, memory=True)
        self.check_receivers(now)

    def check_trace(self, para, reason):
        """trace() in a format (one after another) answers what
        GetData does ("COMPLEX": sparameter()'s real parts), with a reason
        where GetData's REAL read has one; both are the value in that
        format of each point sparameter() reads, smoothed as SMOO
        says. trace() of the memory in that format is the format's value
        of each point sparameter() reads of the memory, never smoothed."""
        fmt = _TRACE_FORMATS[len(self.log) // 4 % len(_TRACE_FORMATS)]
        (x, values), trace_reason = self.read("trace", para, fmt)
        if (reason is None) != (trace_reason is None):
            self.fail_here("trace(%r, %r) carries the reason %r where GetData(%r) carries %r"
                           % (para, fmt, trace_reason, para, reason))
        (x0, values0), _ = self.read("sparameter", para)
        if fmt == "COMPLEX":
            # sparameter()'s real parts: neither is smoothed.
            expected = [(a, v.real) for a, v in zip(x0, values0)]
        else:
            expected = _pairs(self.read("GetData", para, fmt, 0)[0])
            self.check_format("GetData(%r, %r, 0)" % (para, fmt), expected, x0, values0, fmt,
                              self.smoothing())
        self.same_values("trace(%r, %r)" % (para, fmt), list(zip(x, values)), expected,
                         fmt == "PHASE")
        (x, values), _ = self.read("trace", para, fmt, True)
        (x0, values0), _ = self.read("sparameter", para, True)
        self.check_format("trace(%r, %r, memory=True)" % (para, fmt), list(zip(x, values)), x0,
                          values0, "REAL" if fmt == "COMPLEX" else fmt)
        self.counts["formats checked"] += 1

    def smoothing(self):
        """SMOO's percentage where smoothing is on, else None."""
        percent = int(self.vna.GetInfo("SMOOSET"))
        return percent or None

    def check_format(self, what, points, xs, values, fmt, smoothing=None):
        """points [(x, value)] read in a format: at every point the value of
        that format (_formatted) of the complex values at the same x,
        smoothed over SMOO's window (_smoothed) where smoothing is a
        percentage. Up to 40 points are checked of a long smoothed trace,
        its ends among them."""
        if len(points) != len(values) or len(xs) != len(values):
            self.fail_here("%s answered %d points where sparameter() answers %d"
                           % (what, len(points), len(values)))
        own = [_formatted(v, fmt) for v in values]
        ks = range(len(points))
        if smoothing is not None:
            n, h, weights = _smoothing_window(smoothing, len(points))
            if n * (2 * h + 1) > 20000:
                ks = sorted({0, n - 1, h, n - 1 - h} |
                            set(random.Random(len(self.log)).sample(range(n), 36)))
        for k in ks:
            x, got = points[k]
            if smoothing is None or h == 0:
                want, scale = own[k], abs(own[k])
            else:
                want, scale = _smoothed(own, k, h, weights)
            d = abs(got - want)
            if fmt == "PHASE":
                d = min(d, abs(d - 360))
            # The weights' rounding aside, the same arithmetic.
            tolerance = 1e-6 * scale + 1e-12 if fmt != "PHASE" else 2e-5 * scale + 1e-9
            if not math.isclose(x, xs[k], rel_tol=1e-12, abs_tol=1e-15) or d > tolerance:
                self.fail_here("%s answered at point %d (%.15g, %.15g); the %s value of the"
                               " point%s read at %.15g is %.15g"
                               % (what, k + 1, x, got, fmt, "s smoothed" if smoothing else "",
                                  xs[k], want))

    def same_values(self, what, points, expected, phase=False, source="GetData"):
        """points as source (GetData) writes them (its 7 significant
        figures), both [(x, value)]; phases a turn apart are the same."""
        if len(points) != len(expected):
            self.fail_here("%s answered %d points where %s answers %d"
                           % (what, len(points), source, len(expected)))
        for k, ((x, v), (x0, v0)) in enumerate(zip(points, expected)):
            d = abs(v - v0)
            if phase:
                d = min(d, abs(d - 360))
            if not math.isclose(x, x0, rel_tol=1e-6, abs_tol=1e-12) or \
                    d > 1e-5 * max(abs(v0), 1e-3):
                self.fail_here("%s answered at point %d (%g, %g) where %s answers (%g, %g)"
                               % (what, k + 1, x, v, source, x0, v0))

    def check_receivers(self, now):
        text, reason = self.read("GetData", "RAWDATA", "NORMAL", 0)
        if reason is not None:
            return
        self.check_settings_kept("the receivers (RAWDATA)", self.model.raw_under, now,
                                 receivers=True)
        if now["aver"] != "1":
            return
        what = "GetData(\"RAWDATA\", \"NORMAL\", 0)"
        if self.model.raw is None:
            self.fail_here("%s answered without a reason, with no Measure(\"RAW\") made" % what)
        fresh = self.fresh(self.model.raw, raw=True)
        if fresh is None:
            self.fail_here("%s answered without a reason; a Measure(\"RAW\") under the"
                           " settings in force gives none" % what)
        read = _raw_magnitudes(text)
        if len(read) != len(fresh["raw"]):
            self.fail_here("%s answered %d points without a reason; a Measure(\"RAW\") under"
                           " the settings in force gives %d" % (what, len(read),
                                                                len(fresh["raw"])))
        for k, (got, want) in enumerate(zip(read, fresh["raw"])):
            if not math.isclose(got[0], want[0], rel_tol=1e-9) or any(
                    abs(a - b) > _ABS + 0.02 * b for a, b in zip(got[1:], want[1:])):
                self.fail_here("%s answered at point %d the magnitudes %s without a reason; a"
                               " Measure(\"RAW\") under the settings in force gives %s"
                               % (what, k + 1, _g(got), _g(want)))

    def settings_now(self):
        """The settings in force a measured value depends on, as the test
        set them (the networks, counted) or as the library reads them back."""
        vna = self.vna
        return {"plan": vna.GetInfo("FREQPLAN"), "cw": vna.GetInfo("CWMODE") == "True",
                "planes": tuple(float(vna.SetRef(p, "?")) for p in _PARAMS),
                "zo": float(vna.GetInfo("SYSZO")), "external": vna.GetInfo("EXMATCH") == "1",
                "deembed": vna.GetInfo("APPLYDEM") == "On", "networks": self.model.networks,
                "ports": tuple(vna.GetInfo(n) == "Loaded" for n in ("DEM1", "DEM2")),
                "aver": vna.GetInfo("AVERSET"), "caltype": vna.GetInfo("CALTYPE"),
                "interpolated": vna.GetInfo("INTERPOL") == "Yes", "cw_grid": self.model.cw_grid,
                "kit_ideal": self.model.cal_kit_ideal}

    def check_settings_kept(self, what, under, now, receivers=False):
        """A value read without a reason was measured under the settings in
        force: a corrected trace depends on the plan, the level, the
        planes, the impedance and its match and the networks; the receivers
        on the plan, the level and the averaging."""
        if under is None:
            return
        differing = [] if under["plan"] == now["plan"] else ["the plan and level (%s then; %s"
                                                             " now)" % (under["plan"],
                                                                        now["plan"])]
        if receivers:
            if under["aver"] != now["aver"]:
                differing.append("AVER (%s then; %s now)" % (under["aver"], now["aver"]))
        else:
            for key in ("planes", "zo", "external", "deembed"):
                if under[key] != now[key]:
                    differing.append("%s (%s then; %s now)" % (key, under[key], now[key]))
            if now["deembed"] and under["deembed"] and under["networks"] != now["networks"]:
                differing.append("the networks (read again since)")
        if differing:
            self.fail_here("%s without a reason, measured under other settings than those in"
                           " force: %s" % (what, ", ".join(differing)))

    def ideal(self, para, response=False):
        """(under, f) where the trace of para is one the ideal devices' model
        computes: measured on a full two-port calibration with no memory
        maths since (response: S21 of a response calibration, at 50 ohm or
        through a match, without networks, too); f the CW frequency or
        None. None otherwise."""
        under, trace = self.model.under.get(para), self.model.traces.get(para)
        if under is None or trace is None or trace[1] or not under["kit_ideal"] or \
                under["cw"] and not under["cw_grid"]:
            return None
        if under["caltype"] not in ("12 Term", "12 Term (U/T)") and not (
                response and para == "S21" and under["caltype"] in ("S21", "S11+S21") and
                not under["deembed"] and (under["zo"] == 50 or under["external"])):
            return None
        return under, float(under["plan"].split(",")[0]) if under["cw"] else None

    def ideal_values(self, para, xs):
        under, cw = self.ideal(para, response=True)
        zo = under["zo"] if not under["external"] else 50
        ports = tuple(under["deembed"] and on for on in under["ports"])
        return [ideal_devices.reads(self.model.traces[para][0], cw or x, under["planes"], ports,
                                    zo)[para] for x in xs]

    def check_numbers(self, para, points):
        if self.ideal(para, response=True) is None:
            return
        want = self.ideal_values(para, [x for x, _ in points])
        # Terms splined between the calibration's points are off the
        # hardware's by the spline's error as well; a response calibration
        # leaves the ports' match (up to 0.027 on a line).
        a, r = (_ABS, _REL) if not self.model.under[para]["interpolated"] else _SPLINED
        if self.model.under[para]["caltype"] in ("S21", "S11+S21"):
            a = 0.04
            self.counts["response S21 judged"] += 1
        for k, ((x, value), expected) in enumerate(zip(points, want)):
            if abs(value - expected) > a + r * abs(expected):
                self.fail_here("sparameter(%r) answered at point %d (%g, %s) without a reason;"
                               " the device %s reads %s there by its definition"
                               % (para, k + 1, x, _c(value), self.model.traces[para][0],
                                  _c(expected)))

    def check_pass(self, para):
        """A "Pass" tested a measurement, against a segment of the plan that
        holds, and every point of it lies within its limits."""
        if para not in self.last_reads:
            self.fail_here("TestLimits(%r) answered \"Pass\" on a trace read with a reason"
                           % para)
        # The values tested, as the library formats them.
        text = self.vna.GetData(para, "LOGMAG", 0).split(",")
        points = [(float(text[k]), float(text[k + 1])) for k in range(0, len(text) - 1, 2)]
        low_x, high_x = min(x for x, _ in points), max(x for x, _ in points)
        cw = self.vna.GetInfo("CWMODE") == "True"
        if cw:
            f = float(self.vna.GetInfo("FREQPLAN").split(",")[0])
            low_x = high_x = f
        tested = 0
        for segment in range(1, 9):
            low, high, bottom, top = (float(v) for v in
                                      self.vna.SetLimits(segment, para, "?", 0, 0, 0).split(","))
            if (low, high, bottom, top) == (0, 0, 0, 0) or low > high:
                continue
            if high < low_x or low > high_x:
                continue
            for x, db in points:
                f = low_x if cw else x
                if not low <= f <= high:
                    continue
                tested += 1
                if db < bottom - 0.05 or db > top + 0.05:
                    self.fail_here("TestLimits(%r) answered \"Pass\"; at %g Hz %s reads %.3f dB,"
                                   " outside segment %d (%g to %g dB)"
                                   % (para, f, para, db, segment, bottom, top))
        if tested == 0:
            self.fail_here("TestLimits(%r) answered \"Pass\" with no segment holding a point of"
                           " the plan" % para)


def _single(value):
    """value rounded to a 32-bit float."""
    try:
        return struct.unpack("f", struct.pack("f", value))[0]
    except OverflowError:
        return math.copysign(math.inf, value)


def _phase_deg(value):
    """The library's phase in degrees: the angle held as a
    32-bit float, pi taken as 3.1415927, no quadrant below |re| 1e-9."""
    pi = 3.1415927
    if abs(value.real) < 1e-9:
        a = math.atan(value.imag / 1e-9)
    else:
        a = math.atan(value.imag / value.real)
        if value.real < 0:
            a += pi if value.imag >= 0 else -pi
    return _single(_single(a) * 180 / pi)


def _formatted(value, fmt):
    """A point's value in a format of GetData: LOGMAG's magnitude floored
    at 1e-10 (-200 dB), SWR's magnitude held to 0.999 (at most 1999)."""
    m = math.sqrt(value.real ** 2 + value.imag ** 2)
    if fmt == "REAL":
        return value.real
    if fmt == "IMAG":
        return value.imag
    if fmt == "LINMAG":
        return m
    if fmt == "LOGMAG":
        return 20 * math.log10(max(m, 1e-10))
    if fmt == "PHASE":
        return _phase_deg(value)
    if fmt == "SWR":
        m = min(m, 0.999)
        return (1 + m) / (1 - m)
    raise ValueError("no format %r" % fmt)


def _smoothing_window(percent, n):
    """(n, h, weights by |k|) of SMOO's smoothing over n points: an
    aperture of percent of n points (at least 1, odd from 4 on), its
    half-width h and the 32-bit weights, 1 at the centre falling by 0.8 to
    0.2 one inside the edge, and below that at the edge itself (negative
    for h of 2 to 4)."""
    aperture = max(int(percent * n / 100), 1)
    if aperture >= 4 and aperture % 2 == 0:
        aperture -= 1
    h = aperture // 2
    if h <= 1:
        return n, h, [1.0] * (h + 1)
    weights = []
    for k in range(h + 1):
        w = _single(_single(0.8) * (h - 1 - k))
        weights.append(min(_single(_single(0.2) + _single(w / (h - 1))), 1.0))
    return n, h, weights


def _smoothed(values, k, h, weights):
    """(the smoothed value at index k, the scale of its terms): the
    weighted mean over the window of the nearest centre with a full
    window, the weights summed as a 32-bit float."""
    n = len(values)
    c = min(max(k + 1, h + 1), n - h)
    c = max(c, 1)
    total, scale, weight_sum = 0.0, 0.0, 0.0
    for j in range(-h, h + 1):
        q = c + j
        if 1 <= q <= n:
            w = weights[abs(j)]
            total += w * values[q - 1]
            scale += abs(w * values[q - 1])
            weight_sum = _single(weight_sum + w)
    if weight_sum == 0:
        return 0.0, 0.0
    return total / weight_sum, scale / abs(weight_sum)


def _number(text):
    try:
        return float(text)
    except ValueError:
        return None


def _pairs(text):
    """[(x, value)] of a GetData answer of every point."""
    fields = [float(v) for v in text.split(",")]
    return list(zip(fields[0::2], fields[1::2]))


def _short(text):
    return text if len(text) <= 80 else text[:60] + "... (%d characters)" % len(text)


def _c(value):
    return "%.5g%+.5gj" % (value.real, value.imag)


def _g(values):
    return "(" + ", ".join("%.4g" % v for v in values[1:]) + ")"


if __name__ == "__main__":
    if "--mirror" in sys.argv:
        _mirror_main()
        sys.exit(0)
    parser = argparse.ArgumentParser(description="The random sequence with any seed.")
    parser.add_argument("--seed", type=int, default=SEED)
    parser.add_argument("--calls", type=int, default=CALLS)
    parser.add_argument("--operations", default=OPERATIONS,
                        help="the numbers of the operations to run, as a failure names them")
    options, rest = parser.parse_known_args()
    SEED, CALLS, OPERATIONS = options.seed, options.calls, options.operations
    unittest.main(argv=[sys.argv[0]] + rest)
