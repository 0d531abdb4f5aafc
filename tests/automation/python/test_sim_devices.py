"""The virtual instrument's devices tried end to end through the package, as
the guide names them: the impedance steps of a line in the time domain, and
the amplifier's compression and AM-to-PM through the amplifier tests
(DoP1dBCal, DoP1dBMeas, DoAMPMCal, DoAMPMMeas), against the figures the
guide gives for the amplifier."""

import math
import unittest

import VeskControl2

from test_veskcontrol2 import OpenInstrument

_connect = VeskControl2.library.VeskControl2Sim_Connect
_ALL = (("LOAD", "load,load"), ("SHORT", "short,short"), ("OPEN", "open,open"), ("THRU", "thru"))

# The amplifier as the guide gives it: 15 dB of gain, 1 dB compression at
# +10 dBm out (-4 dBm in: 10 dBm + 1 dB - 15 dB), 5 degrees of AM-to-PM there.
_GAIN_DB = 15.0
_P1DB_OUT = 10.0
_P1DB_IN = _P1DB_OUT + 1 - _GAIN_DB
_AMPM_AT_P1DB = 5.0


def _amplifier(pin_dbm):
    """The amplifier's output power (dBm) and phase shift (degrees) at an
    input power: a Rapp model of smoothness 2 for the amplitude, and a phase
    phi_max r^2 / (1 + r^2), with r^2 = r1^2 10^((Pin - Pin1dB) / 10) the
    small-signal output over the saturation amplitude, squared
    (r1^4 = 10^0.2 - 1 at the 1 dB point)."""
    r1sq = math.sqrt(10 ** 0.2 - 1)
    rsq = r1sq * 10 ** ((pin_dbm - _P1DB_IN) / 10)
    gain_db = _GAIN_DB - 10 * math.log10(1 + rsq * rsq) / 2
    phi_max = _AMPM_AT_P1DB * (1 + r1sq) / r1sq
    return pin_dbm + gain_db, phi_max * rsq / (1 + rsq)


def _quadratic_at(points, x):
    """The least-squares parabola through (x, y) points, at x."""
    sums = [sum(px ** k for px, _ in points) for k in range(5)]
    rhs = [sum(py * px ** k for px, py in points) for k in range(3)]
    m = [[sums[i + j] for j in range(3)] + [rhs[i]] for i in range(3)]
    for i in range(3):
        for r in range(i + 1, 3):
            f = m[r][i] / m[i][i]
            m[r] = [a - f * b for a, b in zip(m[r], m[i])]
    c = [0.0] * 3
    for i in (2, 1, 0):
        c[i] = (m[i][3] - sum(m[i][j] * c[j] for j in range(i + 1, 3))) / m[i][i]
    return c[0] + c[1] * x + c[2] * x * x


def ampm_readout(pin_dbm):
    """What the AM-to-PM test reads on this amplifier at an input power: the
    drive goes from 0 to -20 dBm in 1 dB steps; each level k's coefficient is
    the phase change over the 2 dB step below it per dB of OUTPUT power (so
    it grows past the model's own dphi/dPin, 0.66 deg/dB at most, as the
    output compresses), the lowest two levels repeat the one above; the
    readout is a parabola through the 3 to 5 levels nearest the power asked.
    The model's derivative reads 0.36 deg/dB at -10 dBm, this 0.31."""
    levels = [-k for k in range(21)]
    slopes = []
    for p in levels[:19]:
        (out_hi, phi_hi), (out_lo, phi_lo) = _amplifier(p), _amplifier(p - 2)
        slopes.append((phi_hi - phi_lo) / (out_hi - out_lo))
    slopes += slopes[-1:] * 2
    n = min(range(20, -1, -1), key=lambda k: abs(levels[k] - pin_dbm))
    window = range(max(0, n - 2), min(20, n + 2) + 1)
    return _quadratic_at([(levels[k], slopes[k]) for k in window], pin_dbm)


class DeviceTest(OpenInstrument):
    def mean(self, t, v, start, stop):
        part = [x for tk, x in zip(t, v) if start <= tk <= stop]
        self.assertTrue(part)
        return sum(part) / len(part), max(part) - min(part)

    def test_a_line_of_another_impedance_shows_its_steps_in_the_time_domain(self):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(5.86, 5.86, 1024, -5, 140000), "OK")
        for standard, what in _ALL:
            _connect(what)
            self.assertEqual(vna.MeasCal("ALL", standard), "OK")
        self.assertEqual(vna.AppCal("ALL"), "OK")
        self.assertEqual(vna.SetEnhance("TDP", "AUTO,KAISERB,6"), "OK")
        # (description, from, to (ns, out and back), the step response there)
        # A 75 ohm line of 500 ps reflects 0.2 for its 1 ns; the stepped line
        # (50, 25, 75, 50 ohm of 0.5 ns each) -1/3 at its 25 ohm section and
        # then -1/3 + (1 - 1/9) 1/2 at the 75 ohm one, less the sections' loss
        # (0.05 dB at 1 GHz each, passed four times).
        for what, start, stop, level in (("line:500:75", 0.25, 0.8, 0.2),
                                         ("stepped-line", 1.2, 1.7, -1 / 3),
                                         ("stepped-line", 2.2, 2.8, -1 / 3 + 8 / 9 / 2)):
            with self.subTest(what=what, start=start):
                _connect(what)
                self.assertEqual(vna.Measure("ALL"), "OK")
                t, v = vna.trace("S11", "TD")
                mean, ripple = self.mean(t, v, start, stop)
                self.assertAlmostEqual(mean, level, delta=0.005)
                self.assertLess(ripple, 0.005)
                # As an impedance, the section's own.
                ohms = 50 * (1 + mean) / (1 - mean)
                self.assertAlmostEqual(ohms, 50 * (1 + level) / (1 - level), delta=0.5)

    def test_the_amplifier_compresses_and_turns_its_phase_as_the_guide_says(self):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(500, 10, 101, -5, 10), "OK")
        _connect("thru")
        self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
        self.assertEqual(vna.AppCal("S21"), "OK")
        # The prompts ("Connect DUT", "Connect Thru") are answered OK: the
        # device is connected before each call.
        self.assertEqual(vna.DoP1dBCal(0, 0, 1000), "OK")
        _connect("amplifier")
        self.assertAlmostEqual(float(vna.DoP1dBMeas()), _P1DB_OUT, delta=0.3)
        _connect("thru")
        self.assertEqual(vna.DoAMPMCal(0, 0, 1000), "OK")
        _connect("amplifier")
        # The input power the readout is placed at comes from the output
        # power and the gain measured under a response calibration: about
        # 0.1 dB off the amplifier's own (its input match of 0.1 against the
        # port's), which moves a coefficient growing as 10^(Pin/10) by
        # 2.5 %. A slope per dB of input power (0.62 at -4 dBm), over 1 dB
        # steps (+9 %) or placed at the lower level of a step (+40 %) lies
        # outside.
        for pin in (-20, -15, -10, -6, -4, -2, 0):
            with self.subTest(pin=pin):
                self.assertAlmostEqual(float(vna.DoAMPMMeas(pin)), ampm_readout(pin),
                                       delta=0.05 * ampm_readout(pin))
        # A linear device has none.
        _connect("attenuator:10")
        self.assertAlmostEqual(float(vna.DoAMPMMeas(-10)), 0, delta=0.01)


if __name__ == "__main__":
    unittest.main()
