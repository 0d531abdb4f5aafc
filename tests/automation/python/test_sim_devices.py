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
_P1DB_OUT = 10.0
_P1DB_IN = _P1DB_OUT + 1 - 15
_AMPM_AT_P1DB = 5.0


def ampm_slope(pin_dbm):
    """The amplifier's AM-to-PM in degrees per dB of input power: its phase
    phi_max r^2 / (1 + r^2), r^2 growing with the input power (Rapp model of
    smoothness 2, r1^2 = sqrt(10^0.2 - 1) at the 1 dB point)."""
    r1sq = math.sqrt(10 ** 0.2 - 1)
    phi_max = _AMPM_AT_P1DB * (1 + r1sq) / r1sq
    rsq = r1sq * 10 ** ((pin_dbm - _P1DB_IN) / 10)
    return phi_max * rsq / (1 + rsq) ** 2 * math.log(10) / 10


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
        # Well below compression: the readout, a slope taken over the test's
        # power steps, within 15 % of the model's at -10 dBm, and growing
        # with the level.
        slopes = [float(vna.DoAMPMMeas(pin)) for pin in (-20, -15, -10)]
        self.assertAlmostEqual(slopes[-1], ampm_slope(-10), delta=0.15 * ampm_slope(-10))
        self.assertEqual(slopes, sorted(slopes))
        # A linear device has none.
        _connect("attenuator:10")
        self.assertAlmostEqual(float(vna.DoAMPMMeas(-10)), 0, delta=0.01)


if __name__ == "__main__":
    unittest.main()
