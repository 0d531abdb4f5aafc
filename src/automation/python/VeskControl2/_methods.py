"""The methods of VeskVNA_2 in slot order: what each does, its arguments
with their units, the answers it gives and the message boxes it can show.

This one table gives the Python methods their signatures and docstrings, and
the comment block of the C header VeskControl2.h is printed from it, in the
package as the build writes it (build/<preset>/src/automation/package):

    python3 build/default/src/automation/package/VeskControl2/_methods.py

(the package's tests check that the header carries exactly that text). The
library's own table gives the slots: the package refuses a library whose
names or argument counts differ from these, and its tests compare the two.
The formats of GetData are listed from _trace_formats.py, which the build
writes from the library's trace-format table.
Standalone on purpose: no import of the package, so no library is needed.
"""

import textwrap
from collections import namedtuple

try:
    if __package__:
        from ._trace_formats import TRACE_FORMATS as _FORMAT_ROWS
    else:  # run, or imported standalone by the build
        from _trace_formats import TRACE_FORMATS as _FORMAT_ROWS
except ModuleNotFoundError as e:
    raise ImportError("VeskControl2: no _trace_formats.py, which the build writes from the"
                      " trace-format table: use the package as the build writes it"
                      " (build/<preset>/src/automation/package) or installs it") from e

_WIDTH = 80

# How the library converts an argument.
NUMBER = "number"  # a number, or a text holding one decimal number ("12.5", " 1e3 ")
INT16 = "int16"    # a whole number -32768..32767 (rounded half to even); beyond: error 6
TEXT = "text"      # a text: str, or a file name as bytes or a path object (no number)
BOOL = "bool"      # True/False, a number (non-zero is true) or the text "True"/"False"
VALUE = "value"    # a keyword, a text or a number, as the method's first argument decides

Arg = namedtuple("Arg", "name kind text")
Method = namedtuple("Method", "name summary args answers boxes")

# The attenuators of the amplifier tests' set-up.
_LOSSES = [Arg("Loss1", NUMBER, "input attenuation, dB"),
           Arg("Loss2", NUMBER, "output attenuation, dB")]

_NO_RESPONSE = '"No Response" when the instrument stops answering'

# A format GetData takes: its keyword, what GetData's and trace()'s help say
# of it in brackets (empty: nothing), and whether FndPt's band functions
# search it; in the order the help lists them.
TraceFormat = namedtuple("TraceFormat", "keyword getdata_help trace_help band_in_db")
TRACE_FORMATS = [TraceFormat(*row) for row in _FORMAT_ROWS]


def one_of(words):
    """'S11, S21 or ALL' of ("S11", "S21", "ALL")."""
    return ", ".join(words[:-1]) + " or " + words[-1] if len(words) > 1 else words[0]


def format_list(help_of, formats=TRACE_FORMATS):
    """'"REAL", "LOGMAG" (dB) or "TD" (ns)' of the formats, each followed by
    what help_of gives of it in brackets."""
    return one_of(['"%s"' % f.keyword + (" (%s)" % help_of(f) if help_of(f) else "")
                   for f in formats])


def with_formats(doc, help_of):
    """The docstring with "@FORMATS@" written out as format_list(help_of),
    its paragraph (the line and those indented beyond it) wrapped as the
    docstrings are: 70 characters past the indent, continued 2 further in.
    None (python -OO drops docstrings) stays None."""
    if doc is None:
        return None
    lines = doc.split("\n")
    k = next(k for k, line in enumerate(lines) if "@FORMATS@" in line)
    indent = lines[k][:len(lines[k]) - len(lines[k].lstrip())]
    end = k + 1
    while end < len(lines) and lines[end].startswith(indent + " "):
        end += 1
    text = " ".join(line.strip() for line in lines[k:end])
    lines[k:end] = [indent + line for line in
                    textwrap.wrap(text.replace("@FORMATS@", format_list(help_of)), 70,
                                  subsequent_indent="  ", break_long_words=False,
                                  break_on_hyphens=False)]
    return "\n".join(lines)


METHODS = [
    Method("DLLVer", "The library's version text.", [], '"V1.5 Feb 2019"', None),
    Method("FND", "Opens the first instrument found and sets every setting to its default"
           " (the default plan, which GetInfo(\"FREQPLAN\") reads, 0 dBm, 140 kHz"
           " bandwidth). That plan is set, not"
           " loaded into the instrument: SetFreqPlan (or SetCWmode, LoadCal) comes before"
           " MeasCal, SetRXQ and SetEnhance(\"POWR\", ...).", [],
           "the instrument's serial number (int); 0 when none was opened (no instrument,"
           " or another object or process holds it)",
           '"No Response" (caption "Hardware Info") when the instrument stops answering'),
    Method("FNDSN", "Opens the instrument with the given USB serial number, as FND does."
           " Like FND it first closes the instrument link of this thread, so a serial number"
           " that opens no instrument leaves the thread without a link (the settings and the"
           " calibration stay) until FND or FNDSN opens one.",
           [Arg("SN", TEXT, "the USB serial number of the instrument's USB bridge, exact case:"
                " the iSerial of \"VeskVNA Series Analyzer\" in lsusb -v, or"
                " the file serial beside the product file that reads so under"
                " /sys/bus/usb/devices (not FND's answer, nor GetInfo(\"HWSN\"))")],
           "the instrument's serial number (int); 0 when none was opened", _NO_RESPONSE),
    Method("CloseVNA", "Closes the instrument link of this thread (the settings and the"
           " calibration stay).", [], '"OK", "Close Failed"; "Error" when no link is open',
           None),
    Method("InsDiag", "Shows the diagnostic window (needs a display) and waits until it is"
           " closed.", [], '"Tests completed", "Tests not performed"', None),
    Method("ResetErr", "Clears the error flag that GetInfo(\"ERRFLAG\") reports.", [], '"OK"',
           None),
    Method("InitVar", "Sets every setting to its default again and clears the calibration"
           " (the link stays open).", [], '"OK"', None),
    Method("SelectKit", "Loads a cal kit file into the kit of one port; \"?\" shows the kit"
           " window instead.",
           [Arg("FileName", TEXT, 'cal kit file, or "?"'),
            Arg("port", INT16, "1 for port 1, any other value (0 or 3 too) port 2")],
           '"OK", "Error"', None),
    Method("SelectSigGen", "Shows the signal generator window (needs a display and an open"
           " instrument).", [], "None", None),
    Method("SetSigGen", "Sets the instrument's CW output, or switches it off. The level"
           " becomes the port-1 level: the next sweep (Measure, a MeasCal step) loads the"
           " plan again at it.",
           [Arg("Mode", TEXT, '"CW"'),
            Arg("P1", NUMBER, "frequency, MHz"),
            Arg("P2", NUMBER, "level, dBm; -100 switches the output off")],
           '"OK", "Error"', None),
    Method("SetKit", "Defines the cal kit of one port from values and optional data files.",
           [Arg("name", TEXT, "kit name"),
            Arg("Ksex", TEXT, '"Male" (any case) for male connectors; any other text'
                ' ("Female", "X", "") makes them female'),
            Arg("Koff", NUMBER, "short offset length, mm"),
            Arg("Koff2", NUMBER, "open offset length, mm"),
            Arg("CF0", NUMBER, "open capacitance C0, F"),
            Arg("CF1", NUMBER, "open capacitance C1, F/Hz"),
            Arg("CF2", NUMBER, "open capacitance C2, F/Hz^2"),
            Arg("CF3", NUMBER, "open capacitance C3, F/Hz^3"),
            Arg("ShortL", NUMBER, "short inductance, pH"),
            Arg("OffLoss1", NUMBER, "short offset loss, Gohm/s"),
            Arg("OffLoss2", NUMBER, "open offset loss, Gohm/s"),
            Arg("port", INT16, "1 for port 1, any other value port 2"),
            Arg("MData", BOOL, 'True to read the load data from FileName'),
            Arg("FileName", TEXT, "load data file: 201 rows of MHz, real, imaginary,"
                " parted by commas"),
            Arg("TData", BOOL, 'True to read the thru data from FileName2 (port 1 only)'),
            Arg("FileName2", TEXT, "thru data file: 201 rows of MHz and the real and"
                " imaginary parts of S11, S21, S12 and S22, parted by commas")],
           '"OK", "Error"', None),
    Method("SelectCal", "Loads a calibration file and its plan; \"?\" shows the calibration"
           " window instead.",
           [Arg("FileName", TEXT, 'calibration file, or "?"')],
           '"OK", "Error"', 'the reader\'s failure text (caption "Load Cal")'),
    Method("SetCWmode", "Sets a fixed-frequency (CW) plan: i points read one dwell time apart,"
           " x in seconds. CW mode stays on until FND, InitVar, or LoadCal or SelectCal of a"
           " calibration file saved without it ends it: SetFreqPlan does not.",
           [Arg("f", NUMBER, "frequency, MHz (0.3 to 8100; with a calibration in force,"
                " every point, 10 Hz apart from f, within the span it was made on)"),
            Arg("i", NUMBER, "number of points (2 to 10001)"),
            Arg("U", NUMBER, "port-1 level, dBm (-20 to 6)"),
            Arg("T", NUMBER, "dwell per point, ms (0.5 to 65)")],
           '"OK", "Invalid Frq parameter", "Invalid steps parameter",'
           ' "Invalid time parameter", "Invalid power parameter"',
           '"No Response" (caption "Load Freq Sweep.") when the instrument stops answering'),
    Method("SetFreqPlan", "Sets a swept plan of i points from Fstart in steps of Fstep"
           " (stop = Fstart + Fstep x (i - 1)); with a calibration in force the"
           " calibration is carried over to the new plan. In CW mode (SetCWmode) the plan is"
           " taken but CW mode stays on (see SetCWmode for what ends it): its points are swept"
           " one dwell time after another, each corrected and read at its own frequency, x in"
           " Hz; the answer is \"OK\" with that reason, as every Measure and read then is,"
           " and strict mode raises FailureAnswer.",
           [Arg("Fstart", NUMBER, "start frequency, MHz (0.3 to 6000)"),
            Arg("Fstep", NUMBER, "step, MHz (at least 0.00001; stop at most 6010)"),
            Arg("i", NUMBER, "number of points (2 to 10001)"),
            Arg("P", NUMBER, "port-1 level, dBm (-20 to 6)"),
            Arg("b", NUMBER, "IF bandwidth, Hz (10, 50, 100, 500, 1000, 5000, 10000, 15000,"
                " 35000, 70000 or 140000; not applied while a calibration is in force)")],
           '"OK", "Error (invalid value)" (also for a text that is not a number)',
           '"Start frequency outside existing calibration span. Calibration values will be'
           ' restored", "Stop frequency outside existing calibration span. Calibration values'
           ' will be restored", "No Response" (captions "Load Freq Sweep.", "Bandwidth set")'),
    Method("SetTrig", "Sets the trigger mode.",
           [Arg("para", TEXT, '"Free", "Positive" or "Negative" (exact case)')],
           '"OK", "Invalid argument"',
           '"No Response" (caption "Trigger mode") when the instrument stops answering'),
    Method("GetInfo", "Reads back one setting, the calibration in force, a kit or the"
           " instrument's identity.",
           [Arg("para", TEXT, 'keyword: "AVERSET", "SMOOSET", "BWSET" (Hz), "REFP" (m),'
                ' "CALTYPE", "CALPOWER" (dBm), "CALAVER", "CALKIT1", "KITC1", "KIT1T",'
                ' "KIT1TD", "SYSZO" (ohm), "EXMATCH", "DEM1", "DEM2", "APPLYDEM",'
                ' "FREQPLAN" (Hz, dBm; CW: ms),'
                ' "CFREQPLAN", "INTERPOL", "MODEL", "SN", "HWSN", "STAT", "ERRFLAG",'
                ' "TDP" (ns), "TRIG", "CWMODE", ...')],
           'the value as text; "Error" for an unknown keyword',
           '"No Response" (caption "Hardware Info") for "SN" when the instrument stops'
           ' answering'),
    Method("SetEnhance", "Sets one enhancement: averaging, dielectric constant, smoothing, IF"
           " bandwidth, synthesiser settling, port-1 level, embedding networks or time"
           " domain.",
           [Arg("para", TEXT, 'keyword: "AVER", "EFFD", "SMOO", "BW", "SYNDWELL", "POWR",'
                ' "DEM1", "DEM2", "APPLYDEM", "TDTIME" or "TDP"'),
            Arg("k", VALUE, 'value: AVER sweeps (1 to 254); EFFD dielectric constant (1 to'
                ' 50); SMOO percent of the points (0 to 10); BW IF bandwidth, Hz (10 to'
                ' 140000, the values of SetFreqPlan); SYNDWELL extra settling (0 to 255);'
                ' POWR port-1 level, dBm (-20 to 10, at most 6 above 3000 MHz); DEM1/DEM2'
                ' Touchstone file; APPLYDEM "ON" or "OFF"; TDTIME "t1,t2" in ns (t1 >= -5,'
                ' t2 - t1 <= 166.667); TDP "mode,[ohm,]window,beta", 3 to 5 fields: the'
                ' mode AUTO, SHORT, OPEN or RES, ohm (0 or more) after RES only, the window'
                ' RECT, RAISEDCOS or KAISERB, beta (1 to 10) after KAISERB and not read'
                ' after the others, as in "AUTO,RECT,", "RES,75,RECT," or "AUTO,KAISERB,6"')],
           '"OK", "Error", "Invalid parameter", or the Touchstone reader\'s text',
           '"Note: Max test power above 4GHz is +3 dBm" (POWR above 3 dBm)'),
    Method("GetData", "Reads one point or all points of a measured (corrected) trace as text.",
           [Arg("para", TEXT, '"S11", "S21", "S12", "S22" or "RAWDATA"'),
            Arg("MeasType", TEXT, "format: " + format_list(lambda f: f.getdata_help)),
            Arg("Pnt", INT16, "point, 1 to the number of points; 0 for every point")],
           '"x,value" per point joined by ","; x in Hz (s in CW mode, ns for TD);'
           ' "Error" for a point beyond the plan or an unknown keyword', None),
    Method("GetMem", "Reads one point of a memory trace (SaveToMem) as text.",
           [Arg("para", TEXT, '"S11", "S21", "S12" or "S22"'),
            Arg("MeasType", TEXT, "format, as for GetData"),
            Arg("Pnt", INT16, "point, 1 to the number of points")],
           '"x,value", x in Hz; "Error"', None),
    Method("FndPt", "Finds a point of a measured trace: at a frequency, the peak, the"
           " minimum, or a peak or notch with its bandwidth.",
           [Arg("Freq", NUMBER, "frequency, MHz (0.3 to 6080, inside the plan)"),
            Arg("para", TEXT, '"S11", "S21", "S12" or "S22"'),
            Arg("MeasType", TEXT, "format, as for GetData"),
            Arg("Func", TEXT, '"NORMAL", "PK", "MIN", "-3DB", "-6DB", "+3DB" or "+6DB"'
                ' (the last four with %s)'
                % format_list(lambda f: "", [f for f in TRACE_FORMATS if f.band_in_db]))],
           '"x,value,point" (bandwidth functions "x,value,bandwidth,point"; x and bandwidth'
           ' in Hz); "Error"', None),
    Method("AppMemMath", "Combines a measured trace with its memory trace in place, or"
           " restores it.",
           [Arg("para", TEXT, '"S11", "S21", "S12" or "S22"'),
            Arg("Func", TEXT, '"/", "+", "-" or "RESTORE"')],
           '"OK", "Error", "No Memory"', None),
    Method("SaveToMem", "Copies a measured trace into its memory trace.",
           [Arg("para", TEXT, '"S11", "S21", "S12" or "S22"')],
           '"OK", "Error"', None),
    Method("Measure", "Measures the plan once per average in the mode of the calibration in"
           " force and keeps the corrected S-parameters for the queries.",
           [Arg("para", TEXT, '"S11", "S21", "S11+S21", "S12", "S22", "ALL" or "RAW" (any'
                ' case). Any other text is not checked: it measures in the calibration\'s'
                ' mode as a valid one does ("XYZ", "" and "S-21" answer "OK"); strict mode'
                ' raises ValueError for it')],
           '"OK", "Error" (no instrument), "No cal", "No valid cal", "No Calibration ...",'
           ' "No Response ...", or "" while a measurement runs', None),
    Method("SaveCal", "Writes the calibration in force and the settings to a file; \"?\""
           " shows the save/load window instead.",
           [Arg("FileName", TEXT, 'calibration file, or "?"')],
           '"OK", "Error", "Error reading data"', None),
    Method("LoadCal", "Reads a calibration file and loads its plan; \"?\" shows the save/load"
           " window instead.",
           [Arg("FileName", TEXT, 'calibration file, or "?"')],
           '"OK", "Error", "Error (type)..." for a file of another kind', None),
    Method("MeasCal", "Measures one calibration standard; connect it when the message box"
           " asks.",
           [Arg("caltype", TEXT, '"S11", "S21", "S11+S21", "ALL" (two kits), "ALLN" (defined'
                ' thru) or "ALLUT" (unknown thru)'),
            Arg("Standard", TEXT, '"OPEN", "SHORT", "LOAD", "THRU", "ISOLATION" (S21,'
                ' S11+S21), "ISOLATION0" or "ISOLATION1" (ALL: plain or enhanced isolation);'
                ' ALLN/ALLUT: "SHORTP1OPENP2", "OPENP1SHORTP2", "LOADP1SHORTP2",'
                ' "LOADP2SHORTP1", "THRU"')],
           '"OK"; "Error" when the step was not measured (no plan loaded, no answer, readings'
           ' cut short, the prompt cancelled: the reason says which, and the calibration in'
           ' force is kept), "Invalid request"',
           'the standard to connect: "Matched Load on Ports 1 & 2", "Short Circuit on Ports'
           ' 1 and 2 (... mm)", "Open Circuit on Ports 1 and 2 (... mm)", "Connect Through'
           ' (0.00 mm)", "Terminate Ports 1 & 2", "Matched Load on Port 1", "Connect Through",'
           ' ...; "No Response", "Sweep Not Set", "Comms error, repeat cal step"'),
    Method("AppCal", "Solves and applies the calibration from the measured standards.",
           [Arg("caltype", TEXT, "calibration type, as for MeasCal")],
           '"OK", "Error (incomplete cal)"; "Error" when the unknown-thru length box is'
           ' cancelled or given again what it refused (ALLUT)',
           'ALLUT: "The estimated unknown through equvalent free space length is = ... mm.'
           ' Is this as expected?" (Yes/No); on No the input box "Enter your unknown through'
           ' appx. length (mm):"'),
    Method("SelectP1dB", "Shows the P1dB test window (needs a display and an open"
           " instrument).", [], "None", None),
    Method("SelectAMPM", "Shows the AM-to-PM test window (needs a display and an open"
           " instrument).", [], "None", None),
    Method("SelectSaveMeas", "Shows the window that saves measurements to files (needs a"
           " display).", [], "None", None),
    Method("SaveKit", "Writes the cal kit of one port to a kit file.",
           [Arg("FileName", TEXT, "cal kit file"),
            Arg("port", INT16, "1 for port 1 (with its thru data), any other value (0 or 3"
                " too) port 2")],
           '"OK"; a file that cannot be written raises VeskControl2Error', None),
    Method("SetRef", "Sets, reads or finds the reference plane of one S-parameter.",
           [Arg("para", TEXT, '"S11", "S21", "S12" or "S22"'),
            Arg("k", VALUE, 'plane length, metres (-10 to 10, ends excluded); "?" reads it;'
                ' "AUTO" stores the plane that removes the phase slope of the corrected trace'
                ' of the last sweep (which the plane in force already turned): the plane in'
                ' force plus the slope left, as an air-equivalent length, that length halved'
                ' for S11 and S22, in any medium (EFFD)')],
           '"0" when set; the length in metres for "?"; the new plane as stored'
           ' (air-equivalent, "?" reads it divided by sqrt(EFFD)) or "No Cal" for "AUTO";'
           ' "Error"', None),
    Method("DoP1dBCal", "Calibrates the P1dB test through a thru.",
           _LOSSES + [Arg("Ftest", NUMBER,
                          "test frequency, MHz (0.3 to 6080); 0 or below (-5 too) for the"
                          " whole plan")],
           '"OK", "Error", "Error (invalid freq)", "Error (freq outside current cal span)"',
           '"Connect through (exclude DUT and IN/OUT attenuators)", "This utility requires'
           ' valid S21 or full calibration (not Unknown-Thru). Aborting.", "No Response"'),
    Method("DoP1dBMeas", "Measures the 1 dB compression point of the device.", [],
           'P1dB in dBm (one point), or "MHz, dBm, " pairs (whole plan); "No cal",'
           ' "No valid cal", "No Response (P1dB Test)"',
           '"Connect DUT", "No Response", "I/O File Error"'),
    Method("DoAMPMCal", "Calibrates the AM-to-PM test through a thru at one frequency.",
           _LOSSES + [Arg("Ftest", NUMBER, "test frequency, MHz (0.3 to 6080, inside the plan)")],
           '"OK", "Error"',
           '"Connect through (exclude DUT and IN/OUT attenuators)", "No Response"'),
    Method("DoAMPMMeas", "Measures the AM-to-PM conversion of the device.",
           [Arg("Ptest", NUMBER, "input power at which it is read, dBm (-60 to 30)")],
           'the AM-to-PM readout, degrees/dB; "Invalid level (AM to PM)", "No calibration'
           ' (AM to PM)", "No valid cal (AM to PM)", "No Response (AM to PM)" when the'
           ' instrument is silent, "Error" when it gave no readout',
           '"Connect DUT", "No Response", "I/O File Error"'),
    Method("SetRXQ", "Sends the receiver set-up for the calibration in force; call it before"
           " Measure.", [], '"OK", "No Response", "No sweep set"', None),
    Method("SetSysZo", "Refers the measured S-parameters to another system impedance.",
           [Arg("SysZo", INT16, "system impedance, ohm (11 to 199)"),
            Arg("ExMatch", BOOL, "True when an external network matches to it")],
           '"OK", "Error"', None),
    Method("SetLimits", "Sets, resets or reads one limit segment of an S-parameter.",
           [Arg("Segment", INT16, "segment, 1 to 8"),
            Arg("para", TEXT, '"S11", "S21", "S12" or "S22"'),
            Arg("FreqLow", VALUE, 'low frequency, MHz; "?" reads the segment; "RESET" clears'
                ' it'),
            Arg("FreqHigh", NUMBER, "high frequency, MHz (below FreqLow the segment covers"
                " no point: \"OK\" with a reason)"),
            Arg("min", NUMBER, "lower limit, in the unit of the tested format (dB for LOGMAG,"
                " degrees for PHASE ...)"),
            Arg("max", NUMBER, "upper limit, same unit")],
           '"OK"; for "?" "low Hz,high Hz,min,max"; "Error" (a value refused resets the'
           ' segment)', None),
    Method("ZConversion", "Converts one set of S-parameters from one reference impedance to"
           " another.",
           [Arg("ZoOld", NUMBER, "old reference impedance, ohm"),
            Arg("ZoNew", NUMBER, "new reference impedance, ohm"),
            Arg("A11R", NUMBER, "S11 real part"),
            Arg("A11I", NUMBER, "S11 imaginary part"),
            Arg("A21R", NUMBER, "S21 real part"),
            Arg("A21I", NUMBER, "S21 imaginary part"),
            Arg("A12R", NUMBER, "S12 real part"),
            Arg("A12I", NUMBER, "S12 imaginary part"),
            Arg("A22R", NUMBER, "S22 real part"),
            Arg("A22I", NUMBER, "S22 imaginary part")],
           'the eight converted parts, S11 re,im, S21, S12, S22, joined by ","; "Error"', None),
    Method("TestLimits", "Tests a measured trace against its limit segments.",
           [Arg("para", TEXT, '"S11", "S21", "S12" or "S22"'),
            Arg("FreqLow", NUMBER, "low frequency, MHz; 0 tests the whole plan"),
            Arg("FreqHigh", NUMBER, "high frequency, MHz (unused when FreqLow is 0)"),
            Arg("MeasType", TEXT, "format, as for GetData")],
           '"Pass"; the violations ("<Hz> MaxLimit =<limit> Actual =<value> ", "... MinLimit'
           ' ..."); "Pass" with a reason when no segment covers a point tested; "Error"',
           None),
]

# The answers that report a failure: (the answer's beginning, compared
# without case; the methods that answer it, None for any). An empty
# beginning stands for the empty answer itself. Strict mode raises on these
# and on an answer the library gives a reason with, so an answer that
# reports a result (a value, "Pass", the violations of TestLimits) raises
# only with a reason (a "Pass" of a test that covered no point).
FAILURE_ANSWERS = [
    ("Error", None),               # "Error", "Error (incomplete cal)", "Error (type)..."
    ("Invalid", None),             # "Invalid argument", "Invalid Frq parameter", ...
    ("No cal", None),              # "No cal", "No Cal", "No Calibration (...)",
                                   # "No calibration (AM to PM)"
    ("No valid cal", None),        # "No valid cal", "No valid cal (AM to PM)"
    ("No Response", None),         # "No Response", "No Response (measure S11)", ...
    ("No Memory", None),
    ("No sweep set", None),
    ("Close Failed", None),
    ("Tests not performed", None),
    ("", ("Measure",)),            # asked for while a measurement runs
]


# GetInfo keywords whose answer is a value whatever it reads: the error
# flag's ("Error" when it is set) and the kits' names (the user's own text,
# "Invalid 3.5mm" say).
_GETINFO_VALUES = ("ERRFLAG", "CALKIT1", "CALKIT2")
# The library compares keywords in ASCII capitals, nothing trimmed.
ASCII_UPPER = str.maketrans("abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ")


def is_failure(method, answer, args=()):
    """Whether the method's answer to these arguments reports a failure
    (FAILURE_ANSWERS)."""
    if method == "GetInfo" and args and str(args[0]).translate(ASCII_UPPER) in _GETINFO_VALUES:
        return False  # read successfully, even when it reads like a failure
    folded = answer.casefold()
    for start, methods in FAILURE_ANSWERS:
        if methods is not None and method not in methods:
            continue
        if folded.startswith(start.casefold()) if start else not folded:
            return True
    return False


# Keywords a method takes, of an argument whose other texts it lets pass
# unchecked: strict mode refuses those (method: ((argument, keywords), ...)).
UNCHECKED_KEYWORDS = {
    "Measure": (("para", ("S11", "S21", "S11+S21", "S12", "S22", "ALL", "RAW")),),
}


KIND_WORDS = {NUMBER: "number", INT16: "whole number", TEXT: "text", BOOL: "True/False",
               VALUE: "text or number"}


def signature(m):
    return "%s(%s)" % (m.name, ", ".join(a.name for a in m.args))


def _wrap(text, indent):
    return textwrap.wrap(text, _WIDTH, subsequent_indent=" " * indent,
                         break_long_words=False, break_on_hyphens=False)


def description_lines(m):
    """The method's description as lines of at most 80 characters, shared by
    the docstring and the header comment."""
    lines = _wrap(m.summary, 0)
    if m.args:
        width = max(len(a.name) for a in m.args)
        lines.append("Arguments:")
        for a in m.args:
            lines += _wrap("  %-*s  %s: %s" % (width, a.name, KIND_WORDS[a.kind], a.text),
                           width + 4)
    lines += _wrap("Answers: " + m.answers, 4)
    if m.boxes:
        lines += _wrap("Message boxes: " + m.boxes, 4)
    return lines


def docstring(m):
    return "\n".join(description_lines(m))


def header_comment():
    """The comment block of VeskControl2.h that lists the methods."""
    out = ["/* The methods, by slot (generated by python/VeskControl2/_methods.py;",
           " * keep them equal). Units at the interface: frequencies in MHz, answers in",
           " * Hz; IF bandwidth in Hz; levels in dBm; reference planes in metres;",
           " * time-domain times in ns; impedances in ohm.",
           " *"]
    for slot, m in enumerate(METHODS):
        first, *rest = _wrap(signature(m), 4)
        out.append(" * %2d %s" % (slot, first))
        out += [" *    " + line for line in rest]
        for line in description_lines(m):
            out.append((" *      " + line).rstrip())
        out.append(" *")
    # A "*/" in a text would end the comment and break every build.
    ended = [line for line in out if "*/" in line]
    if ended:
        raise ValueError("a method's text ends the header's comment: %r" % ended[0])
    out[-1] = " */"
    return "\n".join(out)


if __name__ == "__main__":
    print(header_comment())
