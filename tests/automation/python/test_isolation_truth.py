"""Devices that transmit next to nothing, read against what the virtual
instrument connects (a pair of terminations transmits exactly 0, a short
reflects -1, a load 0, an 80 dB attenuator transmits exactly 1e-4): an
S21 response calibration keeps the crosstalk its isolation step measured;
de-embedding keeps an isolating device's reflections and its transmission
at the noise, also where a receiver word came as 0; the unknown thru's
correction at a narrow bandwidth reads an isolating pair at the noise, as
the twelve-term correction does. Each through the package's own calls,
plain and strict, on the virtual instrument."""

import cmath
import math
import os
import threading
import unittest

import VeskControl2

from test_veskcontrol2 import OpenInstrument, answer_prompt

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


def _network_file(folder):
    """A mismatched line for DEM1: S11 0.05, S22 -0.04j, S21 = S12 0.8 a
    turn of 250 ps, 10 to 8100 MHz in 10 MHz steps (so on every plan point
    of 1000 to 2000 MHz in 10 MHz steps). Returns the path and the network
    at a frequency in MHz as (S11, S21, S12, S22)."""
    def at(mhz):
        t = 0.8 * cmath.exp(-2j * math.pi * mhz * 1e6 * 250e-12)
        return 0.05, t, t, -0.04j
    path = os.path.join(folder, "fixture.s2p")
    with open(path, "w") as f:
        f.write("# MHZ S RI R 50\n")
        for k in range(1, 811):
            values = at(10.0 * k)
            f.write("%g %s\n" % (10.0 * k, " ".join("%.12f %.12f" % (v.real, v.imag)
                                                     for v in (values[0], values[1],
                                                               values[2], values[3]))))
    return path, at


def _sweeps_on_a_fresh_instrument(network_path, devices):
    """Calibrates (ALL, 1000 to 2000 MHz, 101 points, 15 kHz), loads the
    network as DEM1 with APPLYDEM on, and measures each (device, sweeps)
    of `devices` that many times, on a thread of its own: its virtual
    instrument is a new one, whose noise starts from the same seed every
    run, so the sweeps meet the same receiver words each time. Returns
    {device: [(S11, S21, S22) lists of each sweep]}, and every reason the
    strict object gave (none expected)."""
    out, failures = {}, []

    def expect(answer, wanted, call):
        if answer != wanted:
            raise AssertionError("%s answered %r" % (call, answer))

    def run():
        try:
            vna = VeskControl2.VeskVNA_2()
            strict = VeskControl2.VeskVNA_2(strict=True)
            vna.set_message_callback(answer_prompt)
            expect(vna.FND(), 1234, "FND")
            expect(vna.SetFreqPlan(1000, 10, 101, -5, 15000), "OK", "SetFreqPlan")
            for standard in ("LOAD", "SHORT", "OPEN", "THRU"):
                expect(vna.MeasCal("ALL", standard), "OK", standard)
            expect(vna.AppCal("ALL"), "OK", "AppCal")
            expect(vna.SetEnhance("DEM1", network_path), "OK", "DEM1")
            expect(vna.SetEnhance("APPLYDEM", "ON"), "OK", "APPLYDEM")
            for device, sweeps in devices:
                _connect(device)
                out[device] = []
                for _ in range(sweeps):
                    expect(vna.Measure("ALL"), "OK", "Measure")
                    out[device].append(tuple(list(strict.sparameter(p)[1])
                                             for p in ("S11", "S21", "S22")))
            vna.CloseVNA()
            vna.close()
            strict.close()
        except BaseException as e:  # reported in the test's own thread
            failures.append(e)

    worker = threading.Thread(target=run, daemon=True)
    worker.start()
    worker.join(120)
    return out, failures, worker.is_alive()


class DeembeddedIsolationTest(_Measured):
    def test_an_isolating_device_keeps_its_reflections_under_deembedding(self):
        path, network = _network_file(self.home)
        devices = (("short,short", 2000), ("load,load", 500), ("short,open", 500))
        self.assertEqual(self.vna.CloseVNA(), "OK")  # the instrument for the thread's objects
        measured, failures, hung = _sweeps_on_a_fresh_instrument(path, devices)
        self.assertFalse(hung, "the sweeps did not end in 120 s")
        self.assertEqual(failures, [])
        mhz = [1000 + 10 * k for k in range(101)]

        def behind_network(gamma, f):
            """A reflection seen behind the DEM1 network: what de-embedding
            gives for it."""
            a11, a21, a12, a22 = network(f)
            return (gamma - a11) / (a12 * a21 + a22 * (gamma - a11))

        # Port 1's standard, and port 2's where its reflection is known
        # exactly (the kit's open has a capacitance).
        truth = {"short,short": (-1, -1), "load,load": (0, 0), "short,open": (-1, None)}
        zeros = 0
        for device, sweeps in measured.items():
            g1, g2 = truth[device]
            with self.subTest(device=device):
                for sweep, (s11, s21, s22) in enumerate(sweeps):
                    for k, f in enumerate(mhz):
                        self.assertLess(abs(s11[k] - behind_network(g1, f)), 0.01, (sweep, f))
                        if g2 is not None:
                            # DEM2 is not loaded: port 2 is as measured.
                            self.assertLess(abs(s22[k] - g2), 0.01, (sweep, f))
                        # The noise at 15 kHz peaks near -78 dB through the
                        # network (a transmission at the noise at 10 Hz is
                        # the next test's).
                        self.assertLess(abs(s21[k]), 3e-4, (sweep, f))
                    zeros += sum(1 for v in s21 if v == 0)
        # The sweeps met points whose transmission was exactly 0 (receiver
        # words of 0 where the load's leakage read 0 too): the reflections
        # there are as anywhere else.
        self.assertGreater(zeros, 0)

    def test_a_transmission_at_the_noise_reads_as_noise_under_deembedding(self):
        vna = self.vna
        self.calibrate("S21", ("THRU", "ISOLATION"), _NARROW_PLAN)
        path, network = _network_file(self.home)
        self.assertEqual(vna.SetEnhance("DEM1", path), "OK")
        self.assertEqual(vna.SetEnhance("APPLYDEM", "ON"), "OK")
        mhz = [10 + 29.95 * k for k in range(201)]
        terminated = self.measured("load,load", "S21")
        # A pair of loads transmits nothing: at 10 Hz the noise, some -115 dB,
        # divided by the network's 0.8.
        self.assertLess(max(abs(v) for v in terminated), _NOISE)
        # The pad behind the network, by the formula of the S21 mode (S11,
        # S12 and S22 of the device taken as 0): S21 a12 / (a12 a21 - a11 a22).
        pad = self.measured("attenuator:80", "S21")
        for k, f in enumerate(mhz):
            a11, a21, a12, a22 = network(f)
            expected = 1e-4 * a12 / (a12 * a21 - a11 * a22)
            self.assertLess(abs(20 * math.log10(abs(pad[k]) / abs(expected))), 0.6, f)


class UnknownThruIsolationTest(_Measured):
    def test_an_isolating_pair_reads_at_the_noise_at_a_narrow_bandwidth(self):
        vna = self.vna
        # Yes to the estimated length of the thru.
        vna.set_message_callback(lambda text, *box: 5 if text.startswith("The estimated")
                                 else None)
        self.assertEqual(vna.SetFreqPlan(*_NARROW_PLAN), "OK")
        for std, device in (("LOADP1SHORTP2", "load,short"), ("LOADP2SHORTP1", "short,load"),
                            ("SHORTP1OPENP2", "short,open"), ("OPENP1SHORTP2", "open,short"),
                            ("THRU", "line:100")):
            _connect(device)
            self.assertEqual(vna.MeasCal("ALLUT", std), "OK")
        self.assertEqual(vna.AppCal("ALLUT"), "OK")
        self.assertEqual(vna.GetInfo("CALTYPE"), "12 Term (U/T)")
        for sweep in range(3):
            s21 = self.measured("load,short", "ALL")
            s12 = self.measured("load,short", "ALL", "S12")
            with self.subTest(sweep=sweep):
                # The twelve-term correction reads this pair below -113 dB
                # on the same plan; the noise peaks about there.
                self.assertLess(max(abs(v) for v in s21), _NOISE)
                self.assertLess(max(abs(v) for v in s12), _NOISE)
                _, s11 = self.strict.sparameter("S11")
                _, s22 = self.strict.sparameter("S22")
                self.assertLess(max(abs(v) for v in s11), 0.01)
                self.assertLess(max(abs(v + 1) for v in s22), 0.01)


if __name__ == "__main__":
    unittest.main()
