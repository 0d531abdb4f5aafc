"""A calibration's terms interpolated onto the points of another plan, as a
script meets them: a CW point, or a swept sub-plan's point, between the
calibration's first two points or its last two reads a device as well as
one inside, against the virtual instrument's own truth (device_truth, from
sim/).

The hardware's terms turn with frequency by the delay of its paths (about
2 ns in the tracking terms): the natural spline the terms were interpolated
with bent them to zero curvature at the calibration's ends, and on an ALL
calibration of 101 points over 50 to 6000 MHz at 10 Hz a thru read +0.224
dB and +0.51 degrees at 79.75 MHz, +0.212 dB at 5970.25 MHz, an open's S11
2.7e-2 off, where 1020.25 MHz read 0.0055 dB. Each term's delay is taken out
before the spline now, and its ends are not-a-knot (src/calibration/
TermSpline.h): what is left at the ends is of the order of the noise."""

import math
import os
import re

import numpy as np

import VeskControl2
from truth_calibrations import KINDS, LEVEL, SIGMAS, SOURCE_DIR, Truth, _Bench

_connect = VeskControl2.library.VeskControl2Sim_Connect

# The calibration: ALL (two kits, a flush thru) at 10 Hz, 101 points.
_FULL = KINDS[5]
_BANDWIDTH = 10
_PLAN = (50, 59.5, 101)
# What the interpolation may leave besides the noise, relative to the
# value read (1 at least): the load matches, sums of two paths of 0.2 and
# 2.6 ns that no one delay straightens, leave up to 5e-4 of themselves in
# the end intervals (3e-5 to 5e-5 inside), which a thru reads as about 1e-4
# and an open as about 3e-4; the natural spline left 2.6e-2 on the thru.
_SPLINE = 5e-4
# Where the points are read: (what, how the plan is set, its frequencies in
# MHz), the swept plans first (a swept plan does not end CW mode). A CW
# plan's points are read at its frequency.
_PLANS = (
    ("a sub-plan over the first interval", ("SWEPT", 50, 1.19, 51),
     [50 + 1.19 * k for k in range(51)]),
    ("a sub-plan inside", ("SWEPT", 1011, 1.19, 51), [1011 + 1.19 * k for k in range(51)]),
    ("a sub-plan over the last interval", ("SWEPT", 5940.5, 1.19, 51),
     [5940.5 + 1.19 * k for k in range(51)]),
    ("a CW point in the first interval", ("CW", 79.75), [79.75] * 11),
    ("a CW point inside", ("CW", 1020.25), [1020.25] * 11),
    ("a CW point in the last interval", ("CW", 5970.25), [5970.25] * 11),
)
# The devices and what each is read by.
_DEVICES = (("thru", "S21"), ("thru", "S11"), ("open", "S11"), ("line:1000", "S21"),
            ("line:1000", "S12"))


class EndIntervalsTest(_Bench):
    def set_plan(self, how):
        vna = self.vna
        if how[0] == "CW":
            self.assertEqual(vna.SetCWmode(how[1], 11, LEVEL, 1), "OK")
        else:
            # Under a calibration the plan keeps the calibration's bandwidth.
            self.assertEqual(vna.SetFreqPlan(how[1], how[2], how[3], LEVEL, _BANDWIDTH), "OK")
        self.assertEqual(vna.GetInfo("INTERPOL"), "Yes")

    def test_the_end_intervals_read_the_truth_as_the_inside_does(self):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(*_PLAN, LEVEL, _BANDWIDTH), "OK")
        self.calibrate(_FULL)
        # The plain object reads what the strict one reads.
        plain = VeskControl2.VeskVNA_2()
        self.addCleanup(plain.close)
        failures = []
        for what, how, mhz in _PLANS:
            self.set_plan(how)
            hz = np.array(mhz) * 1e6
            truth = Truth(hz, LEVEL, sorted({d for d, _ in _DEVICES}))
            sigma = truth.sigma(_BANDWIDTH, LEVEL)
            for device, para in _DEVICES:
                _connect(device)
                self.assertEqual(vna.Measure("ALL"), "OK")
                got = np.array(vna.sparameter(para)[1])
                self.assertEqual(list(got), list(plain.sparameter(para)[1]))
                want = truth.s[device][para]
                size = np.maximum(np.abs(want), 1)
                tolerance = 2 * SIGMAS * sigma * (1 + np.abs(want)) + _SPLINE * size
                err = np.abs(got - want)
                k = int(np.argmax(err / tolerance))
                if err[k] > tolerance[k]:
                    failures.append("%s, %s %s: off the truth by %.3g (%.1f dB) at %.6g MHz,"
                                    " the noise and the spline allowing %.3g"
                                    % (what, device, para, err[k], 20 * math.log10(err[k]),
                                       mhz[k], tolerance[k]))
                if device == "thru" and para == "S21":
                    db = 20 * np.log10(np.abs(got))
                    degrees = np.angle(got, deg=True)
                    worst = (np.max(np.abs(db)), np.max(np.abs(degrees)))
                    if worst[0] > 0.002 or worst[1] > 0.02:
                        failures.append("%s: a thru reads %.4f dB, %.3f degrees"
                                        % (what, worst[0], worst[1]))
        self.assertEqual(failures, [], "\n" + "\n".join(failures))
        # The guide gives the thru's figure.
        with open(os.path.join(SOURCE_DIR, "docs", "Python.md"), encoding="utf-8") as f:
            guide = re.sub(r"\s+", " ", f.read())
        self.assertIn("on an ALL calibration of 101 points over 50 to 6000 MHz at 10 Hz a thru"
                      " reads within 0.002 dB of 0 dB at 79.75 MHz and 5970.25 MHz", guide)
