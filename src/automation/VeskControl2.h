/* VeskControl2: the C interface of the automation library libVeskControl2.so.
 *
 * An object drives one instrument through the state of the thread that
 * created it (every object of a thread shares that state); use it only on
 * that thread. Methods are called by name (any case) or by slot number with
 * an array of values, and answer text.
 *
 * Status codes of the calls below:
 *    0  the method ran; its answer is in the result buffer
 *   >0  the method failed with this run-time error number (13 "Type
 *       mismatch", 6 "Overflow", 18 "User interrupt occurred", ...); see
 *       VeskControl2_LastError. An argument that cannot be converted to the
 *       number it stands for names itself, its value and the rule: "Pnt =
 *       "abc": not a number (Type mismatch)", "i = 40000: outside -32768 to
 *       32767, a 16-bit whole number (Overflow)"
 *   <0  the interface refused the call (VC2_* below); nothing ran. Except
 *       VC2_NO_UI: a method that shows a window (InsDiag, SelectSigGen,
 *       SelectP1dB, SelectAMPM, SelectSaveMeas; SelectCal, SelectKit,
 *       LoadCal and SaveCal with the file name "?") could not show it (no
 *       display, or not on the thread of the process's application object);
 *       it answered at once as if the window had been closed unused, and
 *       that answer is in the result buffer.
 *
 * A method that loads a file (LoadCal and SelectCal with a file name,
 * SelectKit, SetKit's data files, SetEnhance "DEM1" and "DEM2") reads it
 * whole, and a path that is not a regular file (a pipe, a device such as
 * /dev/zero, a socket, a folder) gets at once the answer of a file that
 * cannot be read, with nothing changed: "Error", with the reason "Cannot
 * read <file>: it is a named pipe, not a plain file" and the like (see
 * VeskControl2_LastError). Saves (SaveCal, SaveKit) refuse a path that is
 * there and is not a plain file (a folder, a named pipe, a device, a
 * socket) and leave it as it is: SaveCal answers "Error reading data",
 * SaveKit fails with error 75.
 *
 * The library changes no setting of the process it is loaded into (signal
 * dispositions and a Qt client's application style included): a save
 * longer than the file-size limit fails before it writes.
 */
#ifndef VESKCONTROL2_H
#define VESKCONTROL2_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VC2_OK 0
#define VC2_UNKNOWN_METHOD (-1)
#define VC2_WRONG_ARGUMENT_COUNT (-2)
#define VC2_WRONG_THREAD (-3)
#define VC2_BUSY (-4)
#define VC2_NO_UI (-5)
#define VC2_BUFFER_TOO_SMALL (-6)
#define VC2_BAD_ARGUMENT (-7)

/* A callback's answer that ends the running call: the box is answered as
 * Cancel would be (the step takes its Cancel path) and the call fails with
 * run-time error 18, as after VeskControl2_RequestStop (which a callback may
 * call instead, then answer as it likes). */
#define VC2_END_CALL (-100)

/* Kinds of argument values. */
#define VC2_EMPTY 0
#define VC2_BOOL 1
#define VC2_INT 2
#define VC2_DOUBLE 3
#define VC2_TEXT 4

/* A value of another kind, or a VC2_TEXT value whose text is NULL, is
 * refused (VC2_BAD_ARGUMENT, nothing runs) naming the argument: "argument 2
 * (port): the kind 99 is none of ...". */
typedef struct VeskControl2_Value {
    int kind;         /* VC2_EMPTY, VC2_BOOL, VC2_INT, VC2_DOUBLE or VC2_TEXT */
    int64_t i;        /* VC2_BOOL (0 or not) and VC2_INT */
    double d;         /* VC2_DOUBLE */
    const char* text; /* VC2_TEXT, UTF-8, NUL-terminated */
} VeskControl2_Value;

typedef struct VeskControl2_Object VeskControl2_Object;

/* Answers a message box: return the button pressed (0 OK, 1 Cancel, 2 Abort,
 * 3 Retry, 4 Ignore, 5 Yes, 6 No), -1 for the box's default, or VC2_END_CALL
 * to end the running call. buttons: 0 OK,
 * 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel.
 * icon: 0 none, 1 critical, 2 question, 3 exclamation, 4 information. */
typedef int (*VeskControl2_MessageCallback)(void* user, const char* text, const char* caption,
                                            int buttons, int icon);
/* Answers an input box: write the answer (NUL-terminated) and return 1,
 * return 0 for Cancel, or VC2_END_CALL to end the running call. */
typedef int (*VeskControl2_InputCallback)(void* user, const char* prompt, const char* title,
                                          char* answer, size_t answerSize);

/* Answers a message box, as VeskControl2_MessageCallback does, through
 * *answer, which holds VC2_END_CALL when the callback is called: a callback
 * left before it wrote its answer (an exception or a signal handler of the
 * client's language unwinding it) ends the running call instead of answering
 * the box with what it never chose. */
typedef void (*VeskControl2_MessageAnswerCallback)(void* user, const char* text,
                                                   const char* caption, int buttons, int icon,
                                                   int* answer);
/* Answers an input box, as VeskControl2_InputCallback does, through *given
 * (VC2_END_CALL when called): write the text and 1, or 0 for Cancel. */
typedef void (*VeskControl2_InputAnswerCallback)(void* user, const char* prompt, const char* title,
                                                 char* answer, size_t answerSize, int* given);
/* Asked during long work (between the points of a sweep, while waiting on
 * the instrument), at most once every 20 ms: *answer holds VC2_END_CALL
 * when called; write 0 to let the call go on. A client whose language runs
 * its signal handlers only in its own code (Python's Ctrl-C) runs them here,
 * so a long call ends within a fraction of a second. */
typedef void (*VeskControl2_PollCallback)(void* user, int* answer);

/* Version of this interface: 2 (1 had neither the answer-pointer callbacks
 * nor the poll callback). */
int VeskControl2_InterfaceVersion(void);

/* A new object on the calling thread; NULL when it cannot be made. Once
 * that thread has ended, every call of the object answers VC2_WRONG_THREAD
 * (RequestStop too); only Destroy remains. */
VeskControl2_Object* VeskControl2_Create(void);
/* Releases the object (any thread). The thread's state and link stay, and
 * so do the callbacks set through it (they are the thread's): the thread's
 * next object calls them, with the same user pointer. Remove them (set
 * NULL) before freeing what user points to.
 * Releasing an object already released is refused (VeskControl2_LastError
 * answers VC2_BAD_ARGUMENT, "The object was destroyed"), as is every call
 * of it: an object's handle is never given to another object.
 * Called on another thread while a call of the object runs, it waits for
 * that call to return (RequestStop first to cut a long one short; never
 * from a callback that the running call waits on). Called from a callback
 * of the object's own running call, it returns at once and the object is
 * released when that call returns. */
void VeskControl2_Destroy(VeskControl2_Object* object);

/* The method's slot (counted from 0), or -1; its name and argument count
 * (NULL and -1 past the last slot). */
int VeskControl2_MethodSlot(const char* name);
const char* VeskControl2_MethodName(int slot);
int VeskControl2_MethodArgCount(int slot);

/* The methods, by slot (generated by python/VeskControl2/_methods.py;
 * keep them equal). Units at the interface: frequencies in MHz, answers in
 * Hz; IF bandwidth in Hz; levels in dBm; reference planes in metres;
 * time-domain times in ns; impedances in ohm.
 *
 *  0 DLLVer()
 *      The library's version text.
 *      Answers: "V1.5 Feb 2019"
 *
 *  1 FND()
 *      Opens the first instrument found and sets every setting to its default (101
 *      points, 0.3 to 6000 MHz, 0 dBm, 140 kHz bandwidth).
 *      Answers: the instrument's serial number (int); 0 when none was opened (no
 *          instrument, or another object or process holds it)
 *      Message boxes: "No Response" (caption "Hardware Info") when the instrument stops
 *          answering
 *
 *  2 FNDSN(SN)
 *      Opens the instrument with the given USB serial number, as FND does. Like FND it
 *      first closes the instrument link of this thread, so a serial number that opens
 *      no instrument leaves the thread without a link (the settings and the calibration
 *      stay) until FND or FNDSN opens one.
 *      Arguments:
 *        SN  text: the USB serial number of the instrument's USB bridge, exact case:
 *            the iSerial of "VeskVNA Series Analyzer" in lsusb -v, or the file serial
 *            beside the product file that reads so under /sys/bus/usb/devices (not
 *            FND's answer, nor GetInfo("HWSN"))
 *      Answers: the instrument's serial number (int); 0 when none was opened
 *      Message boxes: "No Response" when the instrument stops answering
 *
 *  3 CloseVNA()
 *      Closes the instrument link of this thread (the settings and the calibration
 *      stay).
 *      Answers: "OK", "Close Failed"; "Error" when no link is open
 *
 *  4 InsDiag()
 *      Shows the diagnostic window (needs a display) and waits until it is closed.
 *      Answers: "Tests completed", "Tests not performed"
 *
 *  5 ResetErr()
 *      Clears the error flag that GetInfo("ERRFLAG") reports.
 *      Answers: "OK"
 *
 *  6 InitVar()
 *      Sets every setting to its default again and clears the calibration (the link
 *      stays open).
 *      Answers: "OK"
 *
 *  7 SelectKit(FileName, port)
 *      Loads a cal kit file into the kit of one port; "?" shows the kit window instead.
 *      Arguments:
 *        FileName  text: cal kit file, or "?"
 *        port      whole number: 1 for port 1, any other value (0 or 3 too) port 2
 *      Answers: "OK", "Error"
 *
 *  8 SelectSigGen()
 *      Shows the signal generator window (needs a display and an open instrument).
 *      Answers: None
 *
 *  9 SetSigGen(Mode, P1, P2)
 *      Sets the instrument's CW output, or switches it off.
 *      Arguments:
 *        Mode  text: "CW"
 *        P1    number: frequency, MHz
 *        P2    number: level, dBm; -100 switches the output off
 *      Answers: "OK", "Error"
 *
 * 10 SetKit(name, Ksex, Koff, Koff2, CF0, CF1, CF2, CF3, ShortL, OffLoss1, OffLoss2,
 *        port, MData, FileName, TData, FileName2)
 *      Defines the cal kit of one port from values and optional data files.
 *      Arguments:
 *        name       text: kit name
 *        Ksex       text: "Male" (any case) for male connectors; any other text
 *                   ("Female", "X", "") makes them female
 *        Koff       number: short offset length, mm
 *        Koff2      number: open offset length, mm
 *        CF0        number: open capacitance C0, F
 *        CF1        number: open capacitance C1, F/Hz
 *        CF2        number: open capacitance C2, F/Hz^2
 *        CF3        number: open capacitance C3, F/Hz^3
 *        ShortL     number: short inductance, pH
 *        OffLoss1   number: short offset loss, Gohm/s
 *        OffLoss2   number: open offset loss, Gohm/s
 *        port       whole number: 1 for port 1, any other value port 2
 *        MData      True/False: True to read the load data from FileName
 *        FileName   text: load data file: 201 rows of MHz, real, imaginary, parted by
 *                   commas
 *        TData      True/False: True to read the thru data from FileName2 (port 1 only)
 *        FileName2  text: thru data file: 201 rows of MHz and the real and imaginary
 *                   parts of S11, S21, S12 and S22, parted by commas
 *      Answers: "OK", "Error"
 *
 * 11 SelectCal(FileName)
 *      Loads a calibration file and its plan; "?" shows the calibration window instead.
 *      Arguments:
 *        FileName  text: calibration file, or "?"
 *      Answers: "OK", "Error"
 *      Message boxes: the reader's failure text (caption "Load Cal")
 *
 * 12 SetCWmode(f, i, U, T)
 *      Sets a fixed-frequency (CW) plan: i points read one dwell time apart, x in
 *      seconds. CW mode stays on until FND, InitVar, or LoadCal or SelectCal of a
 *      calibration file saved without it ends it: SetFreqPlan does not.
 *      Arguments:
 *        f  number: frequency, MHz (0.3 to 8100)
 *        i  number: number of points (2 to 10001)
 *        U  number: port-1 level, dBm (-20 to 6)
 *        T  number: dwell per point, ms (0.5 to 65)
 *      Answers: "OK", "Invalid Frq parameter", "Invalid steps parameter", "Invalid time
 *          parameter", "Invalid power parameter"
 *      Message boxes: "No Response" (caption "Load Freq Sweep.") when the instrument
 *          stops answering
 *
 * 13 SetFreqPlan(Fstart, Fstep, i, P, b)
 *      Sets a swept plan of i points from Fstart in steps of Fstep (stop = Fstart +
 *      Fstep x (i - 1)); with a calibration in force the calibration is carried over to
 *      the new plan. In CW mode (SetCWmode) the plan is taken but CW mode stays on, its
 *      points read one dwell time apart (see SetCWmode for what ends it): the answer is
 *      "OK" with that reason, and strict mode raises FailureAnswer.
 *      Arguments:
 *        Fstart  number: start frequency, MHz (0.3 to 6000)
 *        Fstep   number: step, MHz (at least 0.00001; stop at most 6010)
 *        i       number: number of points (2 to 10001)
 *        P       number: port-1 level, dBm (-20 to 6)
 *        b       number: IF bandwidth, Hz (10, 50, 100, 500, 1000, 5000, 10000, 15000,
 *                35000, 70000 or 140000; not applied while a calibration is in force)
 *      Answers: "OK", "Error (invalid value)" (also for a text that is not a number)
 *      Message boxes: "Start frequency outside existing calibration span. Calibration
 *          values will be restored", "Stop frequency outside existing calibration span.
 *          Calibration values will be restored", "No Response" (captions "Load Freq
 *          Sweep.", "Bandwidth set")
 *
 * 14 SetTrig(para)
 *      Sets the trigger mode.
 *      Arguments:
 *        para  text: "Free", "Positive" or "Negative" (exact case)
 *      Answers: "OK", "Invalid argument"
 *      Message boxes: "No Response" (caption "Trigger mode") when the instrument stops
 *          answering
 *
 * 15 GetInfo(para)
 *      Reads back one setting, the calibration in force, a kit or the instrument's
 *      identity.
 *      Arguments:
 *        para  text: keyword: "AVERSET", "SMOOSET", "BWSET" (Hz), "REFP" (m),
 *              "CALTYPE", "CALPOWER" (dBm), "CALAVER", "CALKIT1", "KITC1", "SYSZO"
 *              (ohm), "EXMATCH", "DEM1", "APPLYDEM", "FREQPLAN" (Hz, dBm; CW: ms),
 *              "CFREQPLAN", "INTERPOL", "MODEL", "SN", "HWSN", "STAT", "ERRFLAG", "TDP"
 *              (ns), "TRIG", "CWMODE", ...
 *      Answers: the value as text; "Error" for an unknown keyword
 *      Message boxes: "No Response" (caption "Hardware Info") for "SN" when the
 *          instrument stops answering
 *
 * 16 SetEnhance(para, k)
 *      Sets one enhancement: averaging, dielectric constant, smoothing, IF bandwidth,
 *      synthesiser settling, port-1 level, embedding networks or time domain.
 *      Arguments:
 *        para  text: keyword: "AVER", "EFFD", "SMOO", "BW", "SYNDWELL", "POWR", "DEM1",
 *              "DEM2", "APPLYDEM", "TDTIME" or "TDP"
 *        k     text or number: value: AVER sweeps (1 to 254); EFFD dielectric constant
 *              (1 to 50); SMOO percent of the points (0 to 10); BW IF bandwidth, Hz (10
 *              to 140000, the values of SetFreqPlan); SYNDWELL extra settling (0 to
 *              255); POWR port-1 level, dBm (-20 to 10, at most 6 above 3000 MHz);
 *              DEM1/DEM2 Touchstone file; APPLYDEM "ON" or "OFF"; TDTIME "t1,t2" in ns
 *              (t1 >= -5, t2 - t1 <= 166.667); TDP "mode,[ohm,]window,beta", 3 to 5
 *              fields: the mode AUTO, SHORT, OPEN or RES, ohm (0 or more) after RES
 *              only, the window RECT, RAISEDCOS or KAISERB, beta (1 to 10) after
 *              KAISERB and not read after the others, as in "AUTO,RECT,",
 *              "RES,75,RECT," or "AUTO,KAISERB,6"
 *      Answers: "OK", "Error", "Invalid parameter", or the Touchstone reader's text
 *      Message boxes: "Note: Max test power above 4GHz is +3 dBm" (POWR above 3 dBm)
 *
 * 17 GetData(para, MeasType, Pnt)
 *      Reads one point or all points of a measured (corrected) trace as text.
 *      Arguments:
 *        para      text: "S11", "S21", "S12", "S22" or "RAWDATA"
 *        MeasType  text: format: "REAL", "IMAG", "LOGMAG" (dB), "LINMAG", "PHASE"
 *                  (degrees), "SWR", "GD" (s; 0 on a plan without a frequency step:
 *                  before FND, and in CW mode) or "TD" (ns; needs 1024 points)
 *        Pnt       whole number: point, 1 to the number of points; 0 for every point
 *      Answers: "x,value" per point joined by ","; x in Hz (s in CW mode, ns for TD);
 *          "Error" for a point beyond the plan or an unknown keyword
 *
 * 18 GetMem(para, MeasType, Pnt)
 *      Reads one point of a memory trace (SaveToMem) as text.
 *      Arguments:
 *        para      text: "S11", "S21", "S12" or "S22"
 *        MeasType  text: format, as for GetData
 *        Pnt       whole number: point, 1 to the number of points
 *      Answers: "x,value", x in Hz; "Error"
 *
 * 19 FndPt(Freq, para, MeasType, Func)
 *      Finds a point of a measured trace: at a frequency, the peak, the minimum, or a
 *      peak or notch with its bandwidth.
 *      Arguments:
 *        Freq      number: frequency, MHz (0.3 to 6080, inside the plan)
 *        para      text: "S11", "S21", "S12" or "S22"
 *        MeasType  text: format, as for GetData
 *        Func      text: "NORMAL", "PK", "MIN", "-3DB", "-6DB", "+3DB" or "+6DB" (the
 *                  last four with "LOGMAG")
 *      Answers: "x,value,point" (bandwidth functions "x,value,bandwidth,point"; x and
 *          bandwidth in Hz); "Error"
 *
 * 20 AppMemMath(para, Func)
 *      Combines a measured trace with its memory trace in place, or restores it.
 *      Arguments:
 *        para  text: "S11", "S21", "S12" or "S22"
 *        Func  text: "/", "+", "-" or "RESTORE"
 *      Answers: "OK", "Error", "No Memory"
 *
 * 21 SaveToMem(para)
 *      Copies a measured trace into its memory trace.
 *      Arguments:
 *        para  text: "S11", "S21", "S12" or "S22"
 *      Answers: "OK", "Error"
 *
 * 22 Measure(para)
 *      Measures the plan once per average in the mode of the calibration in force and
 *      keeps the corrected S-parameters for the queries.
 *      Arguments:
 *        para  text: "S11", "S21", "S11+S21", "S12", "S22", "ALL" or "RAW" (any case).
 *              Any other text is not checked: it measures in the calibration's mode as
 *              a valid one does ("XYZ", "" and "S-21" answer "OK"); strict mode raises
 *              ValueError for it
 *      Answers: "OK", "Error" (no instrument), "No cal", "No valid cal", "No
 *          Calibration ...", "No Response ...", or "" while a measurement runs
 *
 * 23 SaveCal(FileName)
 *      Writes the calibration in force and the settings to a file; "?" shows the
 *      save/load window instead.
 *      Arguments:
 *        FileName  text: calibration file, or "?"
 *      Answers: "OK", "Error", "Error reading data"
 *
 * 24 LoadCal(FileName)
 *      Reads a calibration file and loads its plan; "?" shows the save/load window
 *      instead.
 *      Arguments:
 *        FileName  text: calibration file, or "?"
 *      Answers: "OK", "Error", "Error (type)..." for a file of another kind
 *
 * 25 MeasCal(caltype, Standard)
 *      Measures one calibration standard; connect it when the message box asks.
 *      Arguments:
 *        caltype   text: "S11", "S21", "S11+S21", "ALL" (two kits), "ALLN" (defined
 *                  thru) or "ALLUT" (unknown thru)
 *        Standard  text: "OPEN", "SHORT", "LOAD", "THRU", "ISOLATION" (S21, S11+S21),
 *                  "ISOLATION0" or "ISOLATION1" (ALL: plain or enhanced isolation);
 *                  ALLN/ALLUT: "SHORTP1OPENP2", "OPENP1SHORTP2", "LOADP1SHORTP2",
 *                  "LOADP2SHORTP1", "THRU"
 *      Answers: "OK" (also when the step itself failed), "Error", "Invalid request"
 *      Message boxes: the standard to connect: "Matched Load on Ports 1 & 2", "Short
 *          Circuit on Ports 1 and 2 (... mm)", "Open Circuit on Ports 1 and 2 (...
 *          mm)", "Connect Through (0.00 mm)", "Terminate Ports 1 & 2", "Matched Load on
 *          Port 1", "Connect Through", ...; "No Response", "Sweep Not Set", "Comms
 *          error, repeat cal step"
 *
 * 26 AppCal(caltype)
 *      Solves and applies the calibration from the measured standards.
 *      Arguments:
 *        caltype  text: calibration type, as for MeasCal
 *      Answers: "OK", "Error (incomplete cal)"; "Error" when the unknown-thru length
 *          box is cancelled (ALLUT)
 *      Message boxes: ALLUT: "The estimated unknown through equvalent free space length
 *          is = ... mm. Is this as expected?" (Yes/No); on No the input box "Enter your
 *          unknown through appx. length (mm):"
 *
 * 27 SelectP1dB()
 *      Shows the P1dB test window (needs a display and an open instrument).
 *      Answers: None
 *
 * 28 SelectAMPM()
 *      Shows the AM-to-PM test window (needs a display and an open instrument).
 *      Answers: None
 *
 * 29 SelectSaveMeas()
 *      Shows the window that saves measurements to files (needs a display).
 *      Answers: None
 *
 * 30 SaveKit(FileName, port)
 *      Writes the cal kit of one port to a kit file.
 *      Arguments:
 *        FileName  text: cal kit file
 *        port      whole number: 1 for port 1 (with its thru data), any other value (0
 *                  or 3 too) port 2
 *      Answers: "OK"; a file that cannot be written raises VeskControl2Error
 *
 * 31 SetRef(para, k)
 *      Sets, reads or finds the reference plane of one S-parameter.
 *      Arguments:
 *        para  text: "S11", "S21", "S12" or "S22"
 *        k     text or number: plane length, metres (-10 to 10, ends excluded); "?"
 *              reads it; "AUTO" adds to the plane in force the mean phase slope, as a
 *              length, of the corrected trace of the last sweep (which that plane
 *              already turned): the new plane is (plane in force + length) x
 *              sqrt(EFFD), halved as a whole for S11 and S22; set 0 and Measure first
 *              for the plane of what is connected
 *      Answers: "0" when set; the length in metres for "?"; the new plane (x
 *          sqrt(EFFD), as stored) or "No Cal" for "AUTO"; "Error"
 *
 * 32 DoP1dBCal(Loss1, Loss2, Ftest)
 *      Calibrates the P1dB test through a thru.
 *      Arguments:
 *        Loss1  number: input attenuation, dB
 *        Loss2  number: output attenuation, dB
 *        Ftest  number: test frequency, MHz (0.3 to 6080); 0 or below (-5 too) for the
 *               whole plan
 *      Answers: "OK", "Error", "Error (invalid freq)", "Error (freq outside current cal
 *          span)"
 *      Message boxes: "Connect through (exclude DUT and IN/OUT attenuators)", "This
 *          utility requires valid S21 or full calibration (not Unknown-Thru).
 *          Aborting.", "No Response"
 *
 * 33 DoP1dBMeas()
 *      Measures the 1 dB compression point of the device.
 *      Answers: P1dB in dBm (one point), or "MHz, dBm, " pairs (whole plan); "No cal",
 *          "No valid cal", "No Response (P1dB Test)"
 *      Message boxes: "Connect DUT", "No Response", "I/O File Error"
 *
 * 34 DoAMPMCal(Loss1, Loss2, Ftest)
 *      Calibrates the AM-to-PM test through a thru at one frequency.
 *      Arguments:
 *        Loss1  number: input attenuation, dB
 *        Loss2  number: output attenuation, dB
 *        Ftest  number: test frequency, MHz (0.3 to 6080, inside the plan)
 *      Answers: "OK", "Error"
 *      Message boxes: "Connect through (exclude DUT and IN/OUT attenuators)", "No
 *          Response"
 *
 * 35 DoAMPMMeas(Ptest)
 *      Measures the AM-to-PM conversion of the device.
 *      Arguments:
 *        Ptest  number: input power at which it is read, dBm (-60 to 30)
 *      Answers: the AM-to-PM readout, degrees/dB; "Invalid level (AM to PM)", "No
 *          calibration (AM to PM)", "No valid cal (AM to PM)", "No Response (AM to PM)"
 *          when the instrument is silent, "Error" when it gave no readout
 *      Message boxes: "Connect DUT", "No Response", "I/O File Error"
 *
 * 36 SetRXQ()
 *      Sends the receiver set-up for the calibration in force; call it before Measure.
 *      Answers: "OK", "No Response", "No sweep set"
 *
 * 37 SetSysZo(SysZo, ExMatch)
 *      Refers the measured S-parameters to another system impedance.
 *      Arguments:
 *        SysZo    whole number: system impedance, ohm (11 to 199)
 *        ExMatch  True/False: True when an external network matches to it
 *      Answers: "OK", "Error"
 *
 * 38 SetLimits(Segment, para, FreqLow, FreqHigh, min, max)
 *      Sets, resets or reads one limit segment of an S-parameter.
 *      Arguments:
 *        Segment   whole number: segment, 1 to 8
 *        para      text: "S11", "S21", "S12" or "S22"
 *        FreqLow   text or number: low frequency, MHz; "?" reads the segment; "RESET"
 *                  clears it
 *        FreqHigh  number: high frequency, MHz
 *        min       number: lower limit, in the unit of the tested format (dB for
 *                  LOGMAG, degrees for PHASE ...)
 *        max       number: upper limit, same unit
 *      Answers: "OK"; for "?" "low Hz,high Hz,min,max"; "Error"
 *
 * 39 ZConversion(ZoOld, ZoNew, A11R, A11I, A21R, A21I, A12R, A12I, A22R, A22I)
 *      Converts one set of S-parameters from one reference impedance to another.
 *      Arguments:
 *        ZoOld  number: old reference impedance, ohm
 *        ZoNew  number: new reference impedance, ohm
 *        A11R   number: S11 real part
 *        A11I   number: S11 imaginary part
 *        A21R   number: S21 real part
 *        A21I   number: S21 imaginary part
 *        A12R   number: S12 real part
 *        A12I   number: S12 imaginary part
 *        A22R   number: S22 real part
 *        A22I   number: S22 imaginary part
 *      Answers: the eight converted parts, S11 re,im, S21, S12, S22, joined by ",";
 *          "Error"
 *
 * 40 TestLimits(para, FreqLow, FreqHigh, MeasType)
 *      Tests a measured trace against its limit segments.
 *      Arguments:
 *        para      text: "S11", "S21", "S12" or "S22"
 *        FreqLow   number: low frequency, MHz; 0 tests the whole plan
 *        FreqHigh  number: high frequency, MHz (unused when FreqLow is 0)
 *        MeasType  text: format, as for GetData
 *      Answers: "Pass"; the violations ("<Hz> MaxLimit =<limit> Actual =<value> ", "...
 *          MinLimit ..."); "Error"
 */

/* Calls a method. The answer (text; FND and FNDSN their serial number as
 * digits) goes into result, NUL-terminated; its full length into
 * *resultLength when that is not NULL. A buffer too small gets what fits and
 * the status VC2_BUFFER_TOO_SMALL (the method did run); the whole answer is
 * then kept for VeskControl2_LastResult. */
int VeskControl2_Invoke(VeskControl2_Object* object, const char* method,
                        const VeskControl2_Value* args, int argCount, char* result,
                        size_t resultSize, size_t* resultLength);
int VeskControl2_InvokeSlot(VeskControl2_Object* object, int slot, const VeskControl2_Value* args,
                            int argCount, char* result, size_t resultSize, size_t* resultLength);
/* The calling thread's last answer. */
int VeskControl2_LastResult(char* result, size_t resultSize, size_t* resultLength);

/* The calling thread's last failure: the status it returned, and for a
 * run-time error its source and description (for a refusal the reason).
 * Every call of this interface but LastResult and LastError starts with
 * none: after a call that did not fail the status is 0 and the source and
 * description are empty, except after a method call that returned 0: then
 * the source is "VeskVNA_2" and the description why the method answered a
 * failure text ("Error", "Error (invalid value)", "No Response", "No cal"
 * ...): for an argument it refused "<argument> = <value>: <reason>" ("Pnt =
 * 0: ..."; a value longer than 64 bytes is quoted by its start, "..." and
 * its length), for a file "Cannot read <file>: <reason>" or "Cannot save
 * <file>: <reason>", for a calibration file that ends before its last line
 * "Cannot load <file>: the file ends before its last line "EOF" and may
 * have been cut short", otherwise what failed; empty when it answered no
 * failure. An answer that looks like a reading but is none has its reason
 * too: FND's 0, GetInfo's "E", "" and "0" for STAT, MODEL and HWSN without
 * an instrument, a Select method's empty answer that showed nothing, GetMem's
 * values of an empty memory (before any SaveToMem), ZConversion's answer
 * into or out of 0 ohm (the same whatever the S-parameters); and so has the
 * "OK" of SetFreqPlan in CW mode, which stays on. A result longer than the
 * buffer (VC2_BUFFER_TOO_SMALL) leaves no reason. Every failure of the
 * functions below is recorded here too, naming the argument ("capacity =
 * 10: ...", "text = NULL: ..."). */
int VeskControl2_LastError(char* source, size_t sourceSize, char* description,
                           size_t descriptionSize);

/* A trace as numbers: format is a GetData keyword ("LOGMAG", "PHASE", "GD",
 * "TD" ...) or "COMPLEX" (y real part, y2 imaginary part); memory reads the
 * memory trace. x is the frequency in Hz (the time in s in CW mode, in ns
 * for "TD"). At most capacity points are written; *count gets the number of
 * points of the trace (VC2_BUFFER_TOO_SMALL when it exceeds capacity). y2 may
 * be NULL unless the format is "COMPLEX". A parameter or format it does
 * not know fails with error 13, one the plan cannot give ("TD" on a plan of
 * other than 1024 points) with error 5; the description names the argument
 * as a method's refusal does ("para = "S13": not S11, S21, S12 or S22").
 * "GD" on a plan without a frequency step reads 0 at every point. A NULL
 * para or format, a NULL y2 for "COMPLEX", and a NULL x or y where the
 * trace has points and capacity holds them, are refused (VC2_BAD_ARGUMENT)
 * naming the argument. A memory trace read before any SaveToMem gives the
 * values of an empty memory (0; -200 dB as "LOGMAG") with the status 0 and,
 * as GetMem does, the reason through VeskControl2_LastError. */
int VeskControl2_GetTrace(VeskControl2_Object* object, const char* para, const char* format,
                          int memory, double* x, double* y, double* y2, int capacity, int* count);

/* Callbacks for the object's thread (NULL removes one). A thread has one
 * message callback and one input callback: setting either flavour replaces
 * the other. */
int VeskControl2_SetMessageCallback(VeskControl2_Object* object, VeskControl2_MessageCallback cb,
                                    void* user);
int VeskControl2_SetInputCallback(VeskControl2_Object* object, VeskControl2_InputCallback cb,
                                  void* user);
int VeskControl2_SetMessageAnswerCallback(VeskControl2_Object* object,
                                          VeskControl2_MessageAnswerCallback cb, void* user);
int VeskControl2_SetInputAnswerCallback(VeskControl2_Object* object,
                                        VeskControl2_InputAnswerCallback cb, void* user);
int VeskControl2_SetPollCallback(VeskControl2_Object* object, VeskControl2_PollCallback cb,
                                 void* user);
/* Message boxes shown on the object's thread since the last clear, oldest
 * first, each as "caption|text". The latest 10000 are kept; MessagesDropped
 * counts the earlier ones no longer kept (a box repeated without end cannot
 * fill the memory). */
int VeskControl2_MessageCount(VeskControl2_Object* object);
int VeskControl2_MessagesDropped(VeskControl2_Object* object);
/* Writes box index (from 0) as "caption|text"; one longer than textSize
 * gets what fits and VC2_BUFFER_TOO_SMALL, an index past the last
 * VC2_BAD_ARGUMENT. */
int VeskControl2_Message(VeskControl2_Object* object, int index, char* text, size_t textSize);
int VeskControl2_ClearMessages(VeskControl2_Object* object);

/* Asks the running call of the object's thread to end early (from any
 * thread, or from a callback of that call): it fails with run-time error 18,
 * ending every loop of it, a message or input box that repeats included.
 * VC2_WRONG_THREAD once the object's thread has ended. */
int VeskControl2_RequestStop(VeskControl2_Object* object);

#ifdef __cplusplus
}
#endif

#endif /* VESKCONTROL2_H */
