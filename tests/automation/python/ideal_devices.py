"""What the random sequence's devices read after a full two-port
calibration, worked out from their definitions alone (the virtual
instrument's device descriptions), never from the library: plain Python
complex numbers, so that a fault the library's instances share is seen.

A device is a description as VeskControl2Sim_Connect takes it; its
S-parameters at a frequency are a dict S11, S21, S12, S22. On top of them
the settings a Measure applies, in the order it applies them: reference
planes (metres, air), the embedding networks taken off, then the
conversion to another system impedance (none under an external match,
which presents it)."""

import cmath
import math

C = 299792458.0  # m/s
PARAMS = ("S11", "S21", "S12", "S22")
# The default kit's open: its capacitance C0 + C1 f + C2 f^2 + C3 f^3 (F),
# no offset; its short is a flush -1 and its load 0.
OPEN_C = (2.5e-15, 2.9e-25, -1e-35, 2.4e-46)


def _one_port(name, hz):
    if name == "load":
        return 0j
    if name == "short":
        return -1 + 0j
    if name == "open":
        c = sum(k * hz ** n for n, k in enumerate(OPEN_C))
        z = 1 / (1j * 2 * math.pi * hz * c)
        return (z - 50) / (z + 50)
    raise ValueError("no one-port %r" % name)


def device(name, hz):
    """S-parameters of a device description at hz."""
    if name == "thru":
        t = 1 + 0j
    elif name.startswith("line:"):
        t = cmath.exp(-2j * math.pi * hz * float(name[5:]) * 1e-12)
    elif name.startswith("attenuator:"):
        t = 10 ** (-float(name[11:]) / 20) + 0j
    else:
        ports = name.split(",")
        return {"S11": _one_port(ports[0], hz), "S21": 0j, "S12": 0j,
                "S22": _one_port(ports[1], hz) if len(ports) == 2 else 1 + 0j}
    return {"S11": 0j, "S21": t, "S12": t, "S22": 0j}


def network(hz):
    """The embedding networks' file (network_file in the test): a matched
    lossy line, 0.02 reflection, 0.9 through, 40 ps."""
    t = 0.9 * cmath.exp(-2j * math.pi * hz * 40e-12)
    return {"S11": 0.02 + 0j, "S21": t, "S12": t, "S22": 0.02 + 0j}


def planes(s, hz, lengths):
    """Each parameter turned by its plane (m): a reflection twice."""
    return {p: s[p] * cmath.exp(2j * math.pi * hz * lengths[k] * (2 if p in ("S11", "S22") else 1)
                                / C) for k, p in enumerate(PARAMS)}


def _t(s):
    # [b1; a1] = T [a2; b2]: cascades multiply.
    s21 = s["S21"]
    return ((s["S12"] - s["S11"] * s["S22"] / s21, s["S11"] / s21), (-s["S22"] / s21, 1 / s21))


def _mul(a, b):
    return tuple(tuple(sum(a[i][k] * b[k][j] for k in range(2)) for j in range(2))
                 for i in range(2))


def _inv(m):
    (a, b), (c, d) = m
    det = a * d - b * c
    return ((d / det, -b / det), (-c / det, a / det))


def _from_t(t):
    (a, b), (c, d) = t
    return {"S11": b / d, "S21": 1 / d, "S12": a - b * c / d, "S22": -c / d}


def deembedded(s, hz, ports=(True, True)):
    """The device with the same network taken off each port given (port 1,
    port 2). A device that isolates has no chain matrix: each port's
    reflection alone."""
    n = network(hz)
    if s["S21"] == 0 and s["S12"] == 0:
        def off(g, on):
            d = g - n["S11"]
            return d / (n["S21"] * n["S12"] + n["S22"] * d) if on else g
        return {"S11": off(s["S11"], ports[0]), "S21": 0j, "S12": 0j,
                "S22": off(s["S22"], ports[1])}
    one = ((1, 0), (0, 1))
    tn = _inv(_t(n))
    return _from_t(_mul(_mul(tn if ports[0] else one, _t(s)), tn if ports[1] else one))


def renormalised(s, z0, old=50.0):
    """S referred to z0 at both ports instead of old: (S - g I)(I - g S)^-1."""
    g = (z0 - old) / (z0 + old)
    m = ((s["S11"], s["S12"]), (s["S21"], s["S22"]))
    a = tuple(tuple(m[i][j] - (g if i == j else 0) for j in range(2)) for i in range(2))
    b = tuple(tuple((1 if i == j else 0) - g * m[i][j] for j in range(2)) for i in range(2))
    out = _mul(a, _inv(b))
    return {"S11": out[0][0], "S12": out[0][1], "S21": out[1][0], "S22": out[1][1]}


def reads(name, hz, lengths=(0, 0, 0, 0), deembed=(False, False), zo=50.0):
    """What a full two-port calibration reads of the device at hz under
    those settings: deembed says which ports have the network taken off."""
    s = planes(device(name, hz), hz, lengths)
    if any(deembed):
        s = deembedded(s, hz, deembed)
    if zo != 50:
        s = renormalised(s, zo)
    return s


def logmag(value):
    return 20 * math.log10(max(abs(value), 1e-10))
