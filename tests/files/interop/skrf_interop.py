"""Touchstone files between this program and scikit-rf, both ways.

(a) The program's writer writes .s2p (50 and 75 ohm) and .s1p files;
    scikit-rf reads them and must find the values written, to the digits the
    writer prints (five decimals of a reflection's magnitude, four significant
    digits of a transmission's, hundredths of a degree).
(b) scikit-rf writes files in its own layout (RI, MA and DB; Hz and GHz;
    50 and 75 ohm; a one-port row's three items apart by single blanks); the
    program's reader loads them onto a plan of the same frequencies and must
    give scikit-rf's values referred to 50 ohm, to the single precision of
    its table.
(c) The one-port files scikit-rf ships load the same way.

Usage: skrf_interop.py TOOL   (TOOL: the touchstone_interop program)
"""
import os
import subprocess
import sys
import warnings

# The remover the Python tests' folders go to, so a killed run leaves none.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "automation", "python"))
from leftovers import removed_folder  # noqa: E402

warnings.filterwarnings("ignore")
try:
    import numpy as np
    import skrf
except ImportError as error:  # pragma: no cover - reported as a failure
    sys.exit("scikit-rf is missing (Debian package python3-scikit-rf, "
             "scripts/install-deps): %s" % error)

# Debian's scikit-rf 0.15 still names numpy.complex, which NumPy 1.24 dropped
# (it was the built-in complex all along).
if not hasattr(np, "complex"):
    np.complex = complex

TOOL = sys.argv[1]
failures = []


def check(ok, text):
    if not ok:
        failures.append(text)


def program_to_skrf(folder):
    subprocess.run([TOOL, "write", folder], check=True)
    truth = {}
    with open(os.path.join(folder, "truth.txt")) as lines:
        for line in lines:
            name, *numbers = line.split()
            values = [float(v) for v in numbers]
            s = [complex(values[1 + 2 * p], values[2 + 2 * p]) for p in range(4)]
            truth.setdefault(name, []).append((values[0], s))
    for name, rows in truth.items():
        net = skrf.Network(os.path.join(folder, name))
        ports = 2 if name.endswith(".s2p") else 1
        check(net.s.shape == (len(rows), ports, ports), "%s: shape %s" % (name, net.s.shape))
        check(abs(net.z0[0, 0] - (75 if "75" in name else 50)) < 1e-9,
              "%s: reference %s" % (name, net.z0[0, 0]))
        for i, (f, s) in enumerate(rows):
            check(abs(net.f[i] - f) <= 50, "%s row %d: frequency %r, written %r" % (name, i, net.f[i], f))
            # skrf's [out, in] order: S11 [0,0], S21 [1,0], S12 [0,1], S22 [1,1].
            cells = [(0, 0), (1, 0), (0, 1), (1, 1)] if ports == 2 else [(0, 0)]
            for p, (r, c) in enumerate(cells):
                got, want = net.s[i, r, c], s[p]
                size = abs(want)
                # Magnitude digits (reflections 5 decimals, transmissions 4
                # significant digits) and the angle's hundredths of a degree.
                mag_tol = 5.01e-6 if p in (0, 3) else 5.01e-4 * size
                tol = mag_tol + size * np.deg2rad(0.00501)
                check(abs(got - want) <= tol,
                      "%s row %d S%s: skrf %r, written %r" % (name, i, "11 21 12 22".split()[p], got, want))


def skrf_to_program(folder):
    frequency = skrf.Frequency(1, 3, 21, "ghz")
    n = len(frequency.f)
    t = np.linspace(0, 1, n)
    s = np.zeros((n, 2, 2), dtype=complex)
    s[:, 0, 0] = (0.9 - 0.6 * t) * np.exp(1j * np.deg2rad(-170 + 300 * t))
    s[:, 1, 0] = 10 ** (-3 * t) * np.exp(1j * np.deg2rad(160 - 500 * t))
    s[:, 0, 1] = 0.01 * np.exp(1j * np.deg2rad(45 + 200 * t))
    s[:, 1, 1] = (0.1 + 0.8 * t) * np.exp(1j * np.deg2rad(90 - 270 * t))
    cases = []
    for form in ("ri", "ma", "db"):
        for unit in ("hz", "ghz"):
            for z0 in (50, 75):
                cases.append((form, unit, z0, 2))
    cases.append(("ri", "ghz", 75, 1))
    cases.append(("db", "hz", 50, 1))
    for form, unit, z0, ports in cases:
        data = s if ports == 2 else s[:, :1, :1]
        net = skrf.Network(frequency=frequency.copy(), s=data.copy(), z0=z0)
        net.frequency.unit = unit
        name = "skrf_%s_%s_%d.s%dp" % (form, unit, z0, ports)
        net.name = name[:-4]
        net.write_touchstone(filename=name[:-4], dir=folder, form=form)
        # A one-port row is three items apart by single blanks.
        compared = compare_loaded(os.path.join(folder, name), net, 1e9, 1e8, n)
        check(compared == n, "%s: %d of %d points compared" % (name, compared, n))


def option_impedance(path):
    """The reference impedance of a file's option line (50 when it names none)."""
    with open(path, errors="replace") as lines:
        for line in lines:
            if line.lstrip().startswith("#"):
                words = line.split("!")[0].split()[1:]
                upper = [w.upper() for w in words]
                return float(words[upper.index("R") + 1]) if "R" in upper else 50.0
    return 50.0


def compare_loaded(path, net, start, step, n, tol_abs=1e-7):
    """Loads the file at `path` onto a plan of n points from `start` in steps
    of `step` (Hz) and compares the values with scikit-rf's network `net` at
    the plan points that are rows of the file: the S-parameters as the file
    gives them, referred from its option line's impedance to 50 ohm (some
    simulators name other port impedances in comments, which scikit-rf
    takes and Touchstone 1.x does not). Answers the points compared."""
    name = os.path.basename(path)
    run = subprocess.run([TOOL, "read", path, repr(start), repr(step), str(n)],
                         capture_output=True, text=True)
    check(run.returncode == 0, "%s: %s" % (name, run.stderr.strip()))
    if run.returncode != 0:
        return 0
    expected = net.copy()
    z0 = option_impedance(path)
    if z0 != 50:
        expected.z0 = z0
        expected.renormalize(50)
    ports = expected.s.shape[1]
    rows = [[float(v) for v in line.split()] for line in run.stdout.splitlines()]
    check(len(rows) == n, "%s: %d rows" % (name, len(rows)))
    cells = [(0, 0), (1, 0), (0, 1), (1, 1)] if ports == 2 else [(0, 0)]
    compared = 0
    for row in rows:
        at = np.flatnonzero(np.abs(expected.f - row[0]) <= 1e-6 * max(abs(row[0]), 1.0))
        if len(at) == 0:
            continue
        i = at[0]
        compared += 1
        for p, (r, c) in enumerate(cells):
            got = complex(row[1 + 2 * p], row[2 + 2 * p])
            want = expected.s[i, r, c]
            # The reader's table holds single-precision values.
            tol = 2e-6 * max(abs(want), 1e-3) + tol_abs
            check(abs(got - want) <= tol,
                  "%s at %r Hz S%s: program %r, skrf %r" % (name, row[0], "11 21 12 22".split()[p], got, want))
    return compared


def shipped_one_ports():
    """Every one-port file scikit-rf ships (measured waveguide standards,
    simulator output, calibration standards) loads, with scikit-rf's values."""
    root = os.path.dirname(skrf.__file__)
    files = sorted(os.path.join(d, f) for d, _, names in os.walk(root)
                   for f in names if f.lower().endswith(".s1p"))
    check(len(files) > 0, "no one-port files found under %s" % root)
    for path in files:
        net = skrf.Network(path)
        f = net.f
        n = min(len(f), 201)
        step = (f[1] - f[0]) if len(f) > 1 else 1.0
        # Magnitude and angle pairs are turned with a single-precision pi.
        check(compare_loaded(path, net, f[0], step, n, tol_abs=1e-5) > 0,
              "%s: no point compared" % path)


with removed_folder(prefix="vesk_skrf_") as folder:
    program_to_skrf(folder)
    skrf_to_program(folder)
    shipped_one_ports()

for text in failures[:40]:
    print(text)
if failures:
    sys.exit("%d disagreements" % len(failures))
print("scikit-rf and the program agree both ways")
