"""The corrected numbers against the truth, for every calibration type the
library offers, every device the virtual instrument offers and IF
bandwidths from 10 Hz up: one table, each row a calibration type on a
bandwidth, each device measured through it.

The truth comes from the virtual instrument's own models (device_truth,
built from sim/), never from the library: the device's S-parameters and the
hardware's error terms. A full two-port type reads the device's own
S-parameters. A type that corrects less reads what its error model leaves
of them, worked out here from the same truth:
  S11           the device's reflection terminated by port 2's load match
                Elf: S11 + S21 S12 Elf / (1 - S22 Elf);
  S21           the raw S21 over the thru's raw S21, each less the leakage
                of the isolation step when there is one (the receivers'
                ratios without noise, from the models);
  S11+S21       S11 as above; S21 corrected to first order in the source
                match: S21 (1 - Esf Elf)(1 + Esf Elf) / (D (1 + Esf S11c)),
                D = (1 - Esf S11)(1 - Elf S22) - Esf Elf S21 S12;
  ALL, ALL with ISOLATION0
                the device, but for the leakage the loads' isolation does
                not model: it grows with the raw reflection (ExfK1 (S11m -
                Edf) forward, ExrK2 (S22m - Edr) reverse), and bounds the
                difference with the noise;
  ALL with ISOLATION1, ALLUT
                the device (their isolation models that leakage).
Each within the noise of the bandwidth: the receivers' noise of one sample
falls as the square root of the samples a reading sums (the unknown thru
carries three times as much into the reflections of a device that
transmits). The amplifier, measured at -20 dBm, may move besides by what
half a 0.1 dB step of the level moves it, and by the difference between
its S21 in the forward sweep and in the reverse one (times its S12): a
device that compresses is no one S-matrix over both sweeps.

Where scikit-rf has the same type it corrects the same raw data
(GetData("RAWDATA"), each standard measured again as it was for the
calibration), and the library must agree with it within 1e-4 at 10 Hz,
where two sweeps of the standards and the device differ by far less:
S11 with OnePort, S21 without isolation with Normalization, ALL without
isolation or with ISOLATION0 with TwelveTerm (its isolation the loads'),
ALLUT with UnknownThru (the instrument's switch terms, from the thru, and
the loads' leakage taken off first). S11+S21 (first order, not
scikit-rf's one-path model) and the enhanced isolation have no
counterpart there.

Then the enhancements on a full two-port calibration (the plain one at
140 kHz, whose receiver words of the leakage come as 0 at many points;
the enhanced isolation at 10 Hz), each by its formula: reference planes,
embedding networks, another system impedance, averaging and smoothing.
And the figure the guide gives for what the enhanced response leaves on
a matched 1 ns line is the one measured here."""

import math
import os
import subprocess
import unittest
import warnings

import numpy as np
import skrf

import VeskControl2
from leftovers import temp_folder

warnings.filterwarnings("ignore")
# Debian's scikit-rf 0.15 still names numpy.complex, which NumPy 1.24 dropped.
if not hasattr(np, "complex"):
    np.complex = complex

_connect = VeskControl2.library.VeskControl2Sim_Connect
TRUTH_TOOL = os.environ.get("VESK_DEVICE_TRUTH", "")
SOURCE_DIR = os.environ.get("VESK_SOURCE_DIR", "")

LEVEL = -5  # dBm at port 1
# The amplifier is measured at the lowest level, where its compression and
# AM-to-PM move least with the level (its 1 dB point is at about -4 dBm in).
AMPLIFIER_LEVEL = -20
# The IF bandwidths (Hz) and their indices in the instrument's table, and
# the plan of each: (start MHz, step MHz, points), 50 to 6000 MHz. The
# virtual instrument's clock is its own, so 10 Hz costs no more time.
BANDWIDTHS = {10: 10, 1000: 6, 140000: 0}
PLANS = {10: (50, 59.5, 101), 1000: (50, 59.5, 101), 140000: (50, 59.5, 101)}
# How many standard deviations of the noise a difference may reach.
SIGMAS = 8
# scikit-rf's answer on the same raw data: its standards and the device are
# measured again, so the two differ by the noise of two sweeps, far below
# 1e-4 at 10 Hz (where a gain makes it larger, by that noise).
SKRF_TOLERANCE = 1e-4
SKRF_BANDWIDTHS = (10,)

# Every device the instrument offers, by its description: one-ports on
# either port, lines, pads, filters, lumped elements and the amplifier.
DEVICES = (
    "load,load", "short,short", "open", "short,open", "resistor:75,resistor:10", "open-ports",
    "thru", "line:1000", "line:500:75", "line:1000:50:0.5", "stepped-line",
    "attenuator:20", "attenuator:80", "mismatched-pad", "bandpass", "lowpass",
    "series-r:25", "shunt-r:100", "series-l:5", "shunt-l:12", "series-c:2.2", "shunt-c:1.5",
    "amplifier",
)
STANDARDS = ("load,load", "short,short", "open,open", "thru", "load,short", "short,load",
             "short,open", "open,short", "line:100")

_ONE_PORT = (("LOAD", "load"), ("SHORT", "short"), ("OPEN", "open"))
_TWO_PORT = (("LOAD", "load,load"), ("SHORT", "short,short"), ("OPEN", "open,open"),
             ("THRU", "thru"))
# (name, caltype, its steps and what each connects, what Measure is given,
# the S-parameters it measures)
KINDS = (
    ("S11", "S11", _ONE_PORT, "S11", ("S11",)),
    ("S21", "S21", (("THRU", "thru"),), "S21", ("S21",)),
    ("S21 with isolation", "S21", (("THRU", "thru"), ("ISOLATION", "load,load")), "S21",
     ("S21",)),
    ("S11+S21", "S11+S21", _ONE_PORT + (("THRU", "thru"),), "S11+S21", ("S11", "S21")),
    ("S11+S21 with isolation", "S11+S21",
     _ONE_PORT + (("THRU", "thru"), ("ISOLATION", "load,load")), "S11+S21", ("S11", "S21")),
    ("ALL", "ALL", _TWO_PORT, "ALL", ("S11", "S21", "S12", "S22")),
    ("ALL with ISOLATION0", "ALL", _TWO_PORT + (("ISOLATION0", "load,load"),), "ALL",
     ("S11", "S21", "S12", "S22")),
    ("ALL with ISOLATION1", "ALL", _TWO_PORT + (("ISOLATION1", "short,open"),), "ALL",
     ("S11", "S21", "S12", "S22")),
    ("ALLUT", "ALLUT", (("LOADP1SHORTP2", "load,short"), ("LOADP2SHORTP1", "short,load"),
                        ("SHORTP1OPENP2", "short,open"), ("OPENP1SHORTP2", "open,short"),
                        ("THRU", "line:100")), "ALL", ("S11", "S21", "S12", "S22")),
)
_PARAMS = ("S11", "S21", "S12", "S22")


class Truth:
    """What device_truth writes for a plan: per frequency the hardware's
    terms (a dict by name) and per device its S-parameters and the
    receivers' ratios without noise (dicts by parameter of arrays over the
    frequencies); the noise and the samples of each bandwidth."""

    TERMS = ("Edf", "Esf", "Erf", "Exf", "Elf", "Etf", "Edr", "Esr", "Err", "Exr", "Elr", "Etr",
             "Exf0", "ExfK1", "ExfK2", "Exr0", "ExrK1", "ExrK2")

    def __init__(self, hz, level, devices):
        run = subprocess.run([TRUTH_TOOL, str(level)] + list(devices), check=True,
                             input="\n".join(repr(float(f)) for f in hz), capture_output=True,
                             text=True)
        terms = {t: [] for t in self.TERMS}
        self.s = {d: {p: [] for p in _PARAMS} for d in devices}
        self.raw = {d: {p: [] for p in _PARAMS} for d in devices}
        for line in run.stdout.splitlines():
            name, *fields = line.split()
            if name == "noise":
                self.noise_rms, self.trace_noise = map(float, fields)
                continue
            if name == "samples":
                self.samples = [int(v) for v in fields]
                continue
            values = [complex(float(a), float(b)) for a, b in zip(fields[1::2], fields[2::2])]
            if name == "terms":
                for t, v in zip(self.TERMS, values):
                    terms[t].append(v)
            else:
                for p, v in zip(_PARAMS, values[:4]):
                    self.s[name][p].append(v)
                for p, v in zip(_PARAMS, values[4:]):
                    self.raw[name][p].append(v)
        as_array = lambda table: {k: np.array(v) for k, v in table.items()}  # noqa: E731
        self.terms = as_array(terms)
        self.s = {d: as_array(v) for d, v in self.s.items()}
        self.raw = {d: as_array(v) for d, v in self.raw.items()}

    def sigma(self, bandwidth, level):
        """The receivers' noise of one ratio at a bandwidth, relative to a
        wave of the level: the added noise over the wave and the trace
        noise, each falling with the square root of the samples."""
        n = self.samples[BANDWIDTHS[bandwidth]]
        wave = math.sqrt(10 ** (level / 10))
        return (self.noise_rms / wave + self.trace_noise) / math.sqrt(n)


def level_spread(hz, truth):
    """What the amplifier's S-parameters leave open: how far each moves for a
    level 0.05 dB off, and, since the reverse sweep drives its input with
    next to nothing, its S21 there (small-signal) differs from the forward
    sweep's: the device is no one S-matrix to |dS21 S12|, which the types
    combine from the two sweeps each in its own way (twice that for each
    parameter)."""
    amp = truth.s["amplifier"]
    spread = {p: 0 for p in _PARAMS}
    for step in (-0.05, 0.05):
        other = Truth(hz, AMPLIFIER_LEVEL + step, ("amplifier",)).s["amplifier"]
        for p in _PARAMS:
            spread[p] = np.maximum(spread[p], np.abs(other[p] - amp[p]))
    small = Truth(hz, -200, ("amplifier",)).s["amplifier"]
    both = 2 * np.abs((small["S21"] - amp["S21"]) * amp["S12"])
    return {p: spread[p] + both for p in _PARAMS}


def noise_gain(kind, param):
    """How much more of the noise a type's solution carries into a
    parameter than a full two-port with a flush thru: the unknown thru's
    error boxes put about three times as much into the reflections of a
    device that transmits (scikit-rf's unknown thru on the same raw data
    as much)."""
    return 3 if kind[0] == "ALLUT" and param in ("S11", "S22") else 1


def expected(kind, device, truth):
    """The S-parameters the calibration type reads for the device without
    noise, and what it leaves uncorrected besides (arrays over the plan)."""
    name = kind[0]
    s, t, raw = truth.s[device], truth.terms, truth.raw
    s11, s21, s12, s22 = s["S11"], s["S21"], s["S12"], s["S22"]
    esf, elf = t["Esf"], t["Elf"]
    gin = s11 + s21 * s12 * elf / (1 - s22 * elf)
    zero = np.zeros(len(s11))
    if name == "S11":
        return {"S11": gin}, zero
    if name.startswith("S21"):
        leak = raw["load,load"]["S21"] if "isolation" in name else 0
        return {"S21": (raw[device]["S21"] - leak) / (raw["thru"]["S21"] - leak)}, zero
    if name.startswith("S11+S21"):
        d = (1 - esf * s11) * (1 - elf * s22) - esf * elf * s21 * s12
        return {"S11": gin,
                "S21": s21 * (1 - esf * elf) * (1 + esf * elf) / (d * (1 + esf * gin))}, zero
    full = {"S11": s11, "S21": s21, "S12": s12, "S22": s22}
    if name in ("ALL", "ALL with ISOLATION0"):
        # The loads' leakage stands for the device's, which grows with the
        # raw reflection at the driven port.
        fwd = abs(t["ExfK1"] * (raw[device]["S11"] - t["Edf"]) / t["Etf"])
        rev = abs(t["ExrK2"] * (raw[device]["S22"] - t["Edr"]) / t["Etr"])
        return full, 2 * (fwd + rev)
    return full, zero


def skrf_answers(kind, truth, raw, device_raw):
    """scikit-rf's correction of the device's raw data by the type's
    standards, measured again as raw data and defined by the models; None
    for a type it has not."""
    name = kind[0]
    net = device_raw[0]
    freq = net.frequency
    ideal = lambda d: two_port(freq, *(truth.s[d][p] for p in _PARAMS))  # noqa: E731
    if name == "S11":
        stds = ("load,load", "short,short", "open,open")
        cal = skrf.OnePort(measured=[raw[d][0].s11 for d in stds],
                           ideals=[ideal(d).s11 for d in stds])
        return {"S11": cal.apply_cal(net.s11).s[:, 0, 0]}
    if name == "S21":
        cal = skrf.Normalization(measured=[raw["thru"][0]], ideals=[ideal("thru")])
        return {"S21": cal.apply_cal(net).s[:, 1, 0]}
    if name in ("ALL", "ALL with ISOLATION0"):
        stds = ("short,short", "open,open", "load,load", "thru")
        cal = skrf.TwelveTerm(measured=[raw[d][0] for d in stds], ideals=[ideal(d) for d in stds],
                              n_thrus=1, isolation=raw["load,load"][0])
    elif name == "ALLUT":
        # The loads' leakage taken off every raw transmission (this scikit-rf
        # passes its unknown thru no isolation); the switch terms are the
        # instrument's, taken on the thru.
        stds = ("load,short", "short,load", "short,open", "open,short", "line:100")
        cal = skrf.UnknownThru(measured=[isolated(raw[d][0], raw) for d in stds],
                               ideals=[ideal(d) for d in stds], switch_terms=raw["line:100"][1])
        net = isolated(net, raw)
    else:
        return None
    return dict(zip(_PARAMS, parts(cal.apply_cal(net))))


def isolated(net, raw):
    """A raw two-port less the leakage measured with loads on both ports."""
    leak = raw["load,load"][0].s
    out = net.copy()
    out.s[:, 1, 0] -= leak[:, 1, 0]
    out.s[:, 0, 1] -= leak[:, 0, 1]
    return out


def two_port(freq, s11, s21, s12, s22):
    s = np.zeros((len(freq.f), 2, 2), dtype=complex)
    s[:, 0, 0], s[:, 1, 0], s[:, 0, 1], s[:, 1, 1] = s11, s21, s12, s22
    return skrf.Network(frequency=freq, s=s)


def parts(net):
    return net.s[:, 0, 0], net.s[:, 1, 0], net.s[:, 0, 1], net.s[:, 1, 1]


def raw_networks(text):
    """GetData("RAWDATA", "", 0) as the frequencies (Hz), the raw two-port
    (S11 = b0/a0, S21 = b3/a0, S12 = b0'/a3', S22 = b3'/a3') and the switch
    terms (forward a3/b3, reverse a0'/b0') as scikit-rf networks."""
    v = [float(x) for x in text.split(",")]
    rows = np.array(v).reshape(-1, 17)
    w = rows[:, 1::2] + 1j * rows[:, 2::2]
    a0, b0, a3, b3, ra0, rb0, ra3, rb3 = w.T
    freq = skrf.Frequency.from_f(rows[:, 0], unit="hz")
    one = lambda x: skrf.Network(frequency=freq, s=x.reshape(-1, 1, 1))  # noqa: E731
    net = two_port(freq, b0 / a0, b3 / a0, rb0 / ra3, rb3 / ra3)
    return rows[:, 0], net, (one(a3 / b3), one(ra0 / rb0))


class _Bench(unittest.TestCase):
    """An instrument open on the virtual instrument, in a home folder of the
    test's own; the unknown thru's estimated length is taken as it is. In
    strict mode: a value read with a reason (measured under other settings,
    say) raises."""

    def setUp(self):
        if not TRUTH_TOOL:
            self.skipTest("VESK_DEVICE_TRUTH not set")
        self.home = temp_folder(self)
        os.environ["HOME"] = self.home
        self.vna = VeskControl2.VeskVNA_2(strict=True)
        self.addCleanup(self.vna.close)
        self.vna.set_message_callback(
            lambda text, *box: 5 if text.startswith("The estimated") else None)
        self.assertEqual(self.vna.FND(), 1234)
        self.addCleanup(self.vna.CloseVNA)

    def calibrate(self, kind):
        _, caltype, steps, _, _ = kind
        for standard, what in steps:
            _connect(what)
            self.assertEqual(self.vna.MeasCal(caltype, standard), "OK", (kind[0], standard))
        self.assertEqual(self.vna.AppCal(caltype), "OK", kind[0])

    def measure(self, kind, device):
        _connect(device)
        self.assertEqual(self.vna.Measure(kind[3]), "OK")
        return {p: self.vna.sparameter(p)[1] for p in kind[4]}

    def raw(self, device):
        _connect(device)
        self.assertEqual(self.vna.Measure("RAW"), "OK")
        return raw_networks(self.vna.GetData("RAWDATA", "", 0))

    def at_level(self, level, work):
        self.assertEqual(self.vna.SetEnhance("POWR", level), "OK")
        try:
            return work()
        finally:
            self.assertEqual(self.vna.SetEnhance("POWR", LEVEL), "OK")


def worst(got, want, tolerance, hz):
    """(the largest error over its tolerance, its error, its tolerance, MHz)."""
    err = np.abs(np.asarray(got) - want)
    k = int(np.argmax(err / tolerance))
    return err[k] / tolerance[k], err[k], tolerance[k], hz[k] / 1e6


class TruthTableTest(_Bench):
    def test_every_type_device_and_bandwidth_reads_the_truth(self):
        vna = self.vna
        failures = []
        for bandwidth, (start, step, points) in PLANS.items():
            # Under a calibration a plan keeps the bandwidth in force: none.
            self.assertEqual(vna.InitVar(), "OK")
            self.assertEqual(vna.SetFreqPlan(start, step, points, LEVEL, bandwidth), "OK")
            # Any calibration lets the receivers be read: the standards and
            # the devices as raw data, for scikit-rf.
            self.calibrate(KINDS[0])
            raw = {d: self.raw(d)[1:] for d in STANDARDS + DEVICES if d != "amplifier"}
            hz, amp_net, amp_switch = self.at_level(AMPLIFIER_LEVEL, lambda: self.raw("amplifier"))
            raw["amplifier"] = (amp_net, amp_switch)
            truth = Truth(hz, LEVEL, sorted(set(STANDARDS + DEVICES)))
            amp_truth = Truth(hz, AMPLIFIER_LEVEL, sorted(set(STANDARDS + ("amplifier",))))
            # The instrument sets its level in steps of 0.1 dB.
            amp_spread = level_spread(hz, amp_truth)
            for kind in KINDS:
                self.calibrate(kind)
                for device in DEVICES:
                    amplifier = device == "amplifier"
                    level = AMPLIFIER_LEVEL if amplifier else LEVEL
                    tr = amp_truth if amplifier else truth
                    got = (self.at_level(level, lambda: self.measure(kind, device)) if amplifier
                           else self.measure(kind, device))
                    want, residual = expected(kind, device, tr)
                    sigma = tr.sigma(bandwidth, level)
                    where = "%s at %d Hz, %s" % (kind[0], bandwidth, device)
                    for p, value in want.items():
                        tolerance = (2 * SIGMAS * sigma * noise_gain(kind, p) * (1 + np.abs(value))
                                     + residual + (amp_spread[p] if amplifier else 0))
                        ratio, err, tol, mhz = worst(got[p], value, tolerance, hz)
                        if ratio > 1:
                            failures.append("%s: %s off the truth by %.3g (%.1f dB) at %.6g MHz,"
                                            " the noise allowing %.3g"
                                            % (where, p, err, 20 * math.log10(err), mhz, tol))
                    if bandwidth not in SKRF_BANDWIDTHS:
                        continue
                    theirs = skrf_answers(kind, tr, raw, raw[device])
                    for p, value in (theirs or {}).items():
                        tolerance = np.maximum(
                            SKRF_TOLERANCE, 2 * SIGMAS * sigma * (1 + np.abs(value)))
                        if amplifier:
                            tolerance = tolerance + amp_spread[p]
                        ratio, err, tol, mhz = worst(got[p], value, tolerance, hz)
                        if ratio > 1:
                            k = int(np.argmin(np.abs(hz / 1e6 - mhz)))
                            failures.append(
                                "%s: %s off scikit-rf's by %.3g at %.6g MHz (scikit-rf off the"
                                " truth by %.3g there)" % (where, p, err, mhz,
                                                           abs(value[k] - want[p][k])))
        self.assertEqual(failures, [], "\n" + "\n".join(failures))


C = 299792458.0  # m/s
# The planes of SetRef (metres, air) and the turn each gives: a transmission
# its delay back once, a reflection twice.
PLANES = {"S11": 0.01, "S21": 0.02, "S12": -0.015, "S22": 0.005}


def planes(s, hz):
    return {p: s[p] * np.exp(2j * math.pi * hz * PLANES[p] * (2 if p in ("S11", "S22") else 1)
                              / C) for p in _PARAMS}


def embedded(s, hz, dem1, dem2):
    """The device with the networks taken off: inverse(T1) x T x inverse(T2),
    scikit-rf's dem1.inv ** s ** dem2.inv."""
    freq = skrf.Frequency.from_f(hz, unit="hz")
    net = two_port(freq, *(s[p] for p in _PARAMS))
    return dict(zip(_PARAMS, parts(dem1.inv ** net ** dem2.inv)))


def renormalised(s, hz, z0):
    """S referred to z0 at both ports: (S - g I)(I - g S)^-1, g = (z0 - 50) /
    (z0 + 50); a form with no singular point (scikit-rf's renormalize goes
    through Z, which a matched lossless thru has not)."""
    g = (z0 - 50.0) / (z0 + 50.0)
    m = np.stack([np.stack([s["S11"], s["S12"]], -1), np.stack([s["S21"], s["S22"]], -1)], -2)
    eye = np.eye(2)
    out = (m - g * eye) @ np.linalg.inv(eye - g * m)
    return {"S11": out[:, 0, 0], "S21": out[:, 1, 0], "S12": out[:, 0, 1], "S22": out[:, 1, 1]}


def smoothed(values, percent):
    """The library's smoothing of a formatted trace: a window of L points
    (percent of the plan, an even L from 4 up one less), weights 0.2 + 0.8
    (h - 1 - |k|) / (h - 1) up to 1, the points within h of an end answering
    the nearest full window's value."""
    n = len(values)
    width = max(int(percent * n / 100), 1)
    if width >= 4 and width % 2 == 0:
        width -= 1
    h = width // 2
    k = np.arange(-h, h + 1)
    w = np.ones(len(k)) if h <= 1 else np.minimum(0.2 + 0.8 * (h - 1 - np.abs(k)) / (h - 1), 1)
    w = w.astype(np.float32).astype(float)
    out = np.empty(n)
    for p in range(n):
        c = min(max(p, h), n - 1 - h)
        out[p] = np.dot(w, values[c - h:c + h + 1]) / w.sum()
    return out, np.abs(w).sum() / w.sum()


class EnhancementsTest(_Bench):
    """Reference planes, embedding networks, another system impedance,
    averaging and smoothing on a full two-port calibration, each against its
    formula applied to the truth; on the widest and the narrowest bandwidth,
    where an isolating device's transmission is noise or far below it."""

    def test_each_enhancement_reads_its_formula_of_the_truth(self):
        vna = self.vna
        failures = []
        # At 140 kHz the plain two-port type, whose leakage is far below the
        # noise there and whose receiver words of it come as 0 at many
        # points; at 10 Hz the enhanced isolation, which leaves no leakage
        # over to blur the formulas.
        for bandwidth, points, full in ((140000, 201, KINDS[5]), (10, 51, KINDS[7])):
            step = round(5950 / (points - 1), 4)
            self.assertEqual(vna.InitVar(), "OK")
            self.assertEqual(vna.SetFreqPlan(50, step, points, LEVEL, bandwidth), "OK")
            self.calibrate(full)
            self.measure(full, "thru")
            hz = vna.sparameter("S11")[0]
            devices = ("bandpass", "mismatched-pad", "short,short", "load,load", "short,open",
                       "attenuator:80", "line:500:75")
            truth = Truth(hz, LEVEL, devices + ("line:1000:50:0.5", "series-r:25"))
            sigma = truth.sigma(bandwidth, LEVEL)
            freq = skrf.Frequency.from_f(hz, unit="hz")
            dem1 = two_port(freq, *(truth.s["line:1000:50:0.5"][p] for p in _PARAMS))
            dem2 = two_port(freq, *(truth.s["series-r:25"][p] for p in _PARAMS))
            files = []
            for k, dem in enumerate((dem1, dem2)):
                name = os.path.join(self.home, "dem%d" % (k + 1))
                dem.write_touchstone(name)
                files.append(name + ".s2p")
            rows = (
                ("reference planes", lambda: [vna.SetRef(p, PLANES[p]) for p in _PARAMS],
                 lambda: [vna.SetRef(p, 0) for p in _PARAMS],
                 lambda s: planes(s, hz), 1),
                ("embedding networks",
                 lambda: [vna.SetEnhance("DEM1", files[0]), vna.SetEnhance("DEM2", files[1]),
                          vna.SetEnhance("APPLYDEM", "ON")],
                 lambda: [vna.SetEnhance("APPLYDEM", "OFF")],
                 lambda s: embedded(s, hz, dem1, dem2), 3),
                ("75 ohm", lambda: [vna.SetSysZo(75, False)], lambda: [vna.SetSysZo(50, False)],
                 lambda s: renormalised(s, hz, 75), 1),
                ("16 averages", lambda: [vna.SetEnhance("AVER", 16)],
                 lambda: [vna.SetEnhance("AVER", 1)], lambda s: s, 0.25),
            )
            for name, setup, undo, formula, noise in rows:
                for answer in setup():
                    self.assertIn(answer, ("OK", "0"), name)
                for device in devices:
                    got = self.measure(full, device)
                    want = formula(truth.s[device])
                    for p in _PARAMS:
                        tolerance = 2 * SIGMAS * sigma * noise * (1 + np.abs(want[p]))
                        ratio, err, tol, mhz = worst(got[p], want[p], tolerance, hz)
                        if ratio > 1:
                            failures.append("%s at %d Hz, %s: %s off its formula by %.3g (%.1f"
                                            " dB) at %.6g MHz, the noise allowing %.3g"
                                            % (name, bandwidth, device, p, err,
                                               20 * math.log10(err), mhz, tol))
                for answer in undo():
                    self.assertIn(answer, ("OK", "0"), name)
            # Smoothing, of what the formats read: the real and imaginary
            # parts on a window of 10 % of the plan.
            self.assertEqual(vna.SetEnhance("SMOO", 10), "OK")
            for device in ("bandpass", "line:500:75"):
                _connect(device)
                self.assertEqual(vna.Measure("ALL"), "OK")
                for p in _PARAMS:
                    for fmt, part in (("REAL", np.real), ("IMAG", np.imag)):
                        want, gain = smoothed(part(truth.s[device][p]), 10)
                        got = vna.trace(p, fmt)[1]
                        tolerance = 2 * SIGMAS * sigma * gain * (1 + np.abs(want))
                        ratio, err, tol, mhz = worst(got, want, tolerance, hz)
                        if ratio > 1:
                            failures.append("smoothing at %d Hz, %s: %s %s off its formula by"
                                            " %.3g at %.6g MHz, the noise allowing %.3g"
                                            % (bandwidth, device, p, fmt, err, mhz, tol))
            self.assertEqual(vna.SetEnhance("SMOO", 0), "OK")
        self.assertEqual(failures, [], "\n" + "\n".join(failures))


class EnhancedResponseFigureTest(_Bench):
    def test_the_guide_gives_what_the_enhanced_response_leaves_on_a_matched_line(self):
        """The S11+S21 calibration on a matched lossless 1 ns line: the largest
        error of |S21| in dB over 50 to 6000 MHz at 10 Hz, as the guide says
        it (two significant digits)."""
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(50, 29.75, 201, LEVEL, 10), "OK")
        self.calibrate(KINDS[3])
        _connect("line:1000")
        self.assertEqual(vna.Measure("S11+S21"), "OK")
        hz, s21 = vna.sparameter("S21")
        figure = float(np.max(np.abs(20 * np.log10(np.abs(s21)))))
        # What the formula of the type leaves, from the truth.
        truth = Truth(hz, LEVEL, ("line:1000",))
        want = expected(KINDS[3], "line:1000", truth)[0]["S21"]
        self.assertAlmostEqual(figure, float(np.max(np.abs(20 * np.log10(np.abs(want))))),
                               delta=0.1 * figure)
        with open(os.path.join(SOURCE_DIR, "docs", "Python.md")) as f:
            guide = " ".join(f.read().split())
        said = "%s dB on a matched 1 ns line" % ("%.2g" % figure)
        self.assertIn(said, guide)


if __name__ == "__main__":
    unittest.main()
