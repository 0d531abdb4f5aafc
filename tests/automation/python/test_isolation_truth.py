"""Devices that transmit next to nothing, read against what the virtual
instrument connects (a pair of terminations transmits exactly 0, an
80 dB attenuator exactly 1e-4): an S21 response calibration keeps the
crosstalk its isolation step measured. Each through the package's own
calls, plain and strict, on the virtual instrument."""

import math
import unittest

import VeskControl2

from test_veskcontrol2 import OpenInstrument

_connect = VeskControl2.library.VeskControl2Sim_Connect

# 10 to 6000 MHz at a 10 Hz bandwidth: the instrument's noise on a
# transmission (about -115 dB) lies far below its crosstalk (about -110 dB
# at the bottom of the band, -80 dB at the top).
_NARROW_PLAN = (10, 29.95, 201, 0, 10)
# Every point of a device that transmits nothing reads below this once
# the crosstalk is removed (the noise peaks near -114 dB over 201 points).
_NOISE = 10 ** (-105 / 20)


class _Measured(OpenInstrument):
    def calibrate(self, caltype, standards, plan):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(*plan), "OK")
        for standard in standards:
            self.assertEqual(vna.MeasCal(caltype, standard), "OK")
        self.assertEqual(vna.AppCal(caltype), "OK")

    def measured(self, device, mode, para="S21"):
        """The device's corrected parameter, through the strict object
        (so the read has no reason to answer with) and the plain one,
        which must agree."""
        _connect(device)
        self.assertEqual(self.vna.Measure(mode), "OK")
        _, values = self.strict.sparameter(para)
        _, plain = self.vna.sparameter(para)
        self.assertEqual(list(values), list(plain))
        return list(values)


class S21ResponseIsolationTest(_Measured):
    def test_the_isolation_step_removes_the_crosstalk_it_measured(self):
        for isolation in (False, True):
            with self.subTest(isolation=isolation):
                self.calibrate("S21", ("THRU", "ISOLATION") if isolation else ("THRU",),
                               _NARROW_PLAN)
                self.assertEqual(self.vna.GetInfo("CALTYPE"), "S21")
                terminated = max(abs(v) for v in self.measured("load,load", "S21"))
                pad = self.measured("attenuator:80", "S21")
                pad_error = max(abs(20 * math.log10(abs(v)) + 80) for v in pad)
                if isolation:
                    self.assertLess(terminated, _NOISE)
                    self.assertLess(pad_error, 0.6)
                else:
                    # Without the step the crosstalk stays in: at the top
                    # of the band it reads some 25 dB above the noise, and
                    # takes the pad decibels away.
                    self.assertGreater(terminated, 10 * _NOISE)
                    self.assertGreater(pad_error, 3)


if __name__ == "__main__":
    unittest.main()
