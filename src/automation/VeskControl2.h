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

/* @METHODS@ The methods by slot, with their arguments and answers: the build
 * writes them here from python/VeskControl2/_methods.py into the header it
 * installs (build/<preset>/src/automation/include/VeskControl2.h). */

/* Calls a method. The answer (text; FND and FNDSN their serial number as
 * digits) goes into result, NUL-terminated; its full length into
 * *resultLength when that is not NULL. A buffer too small gets what fits and
 * the status VC2_BUFFER_TOO_SMALL (the method did run); the whole answer is
 * then kept for VeskControl2_LastResult. A name or slot that is no method's
 * is refused with VC2_UNKNOWN_METHOD, naming it ("Unknown method TestLimit",
 * "slot = 99: no such method (slots 0 to 40)"). */
int VeskControl2_Invoke(VeskControl2_Object* object, const char* method,
                        const VeskControl2_Value* args, int argCount, char* result,
                        size_t resultSize, size_t* resultLength);
int VeskControl2_InvokeSlot(VeskControl2_Object* object, int slot, const VeskControl2_Value* args,
                            int argCount, char* result, size_t resultSize, size_t* resultLength);
/* The calling thread's last answer. Its first whole read after a method
 * answered VC2_BUFFER_TOO_SMALL makes that method's reason the last
 * failure's (see VeskControl2_LastError). */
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
 * values of an empty memory (before SaveToMem stored that parameter's),
 * ZConversion's answer into or out of 0 ohm (the same whatever the
 * S-parameters); and so has the
 * "OK" of SetFreqPlan in CW mode, which stays on. A result longer than the
 * buffer (VC2_BUFFER_TOO_SMALL; the method did run) has that for its
 * reason, naming the buffer: "resultSize = 4: too small for the answer of
 * 13 bytes; VeskControl2_LastResult reads it" ("result = NULL: no buffer
 * for the answer of ..." without one; "..., and then VeskControl2_LastError
 * its reason" where the method gave one). The method's reason is kept with
 * its answer: once VeskControl2_LastResult has read that answer whole (its
 * first whole read, before any other call), the last failure is as after
 * the call with a buffer large enough: the status 0, the source
 * "VeskVNA_2" and the method's reason. Every failure of the functions below
 * is recorded here too, naming the argument ("capacity = 10: ...", "text =
 * NULL: ..."). */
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
 * naming the argument. A memory trace read before SaveToMem stored its
 * parameter's gives the values of an empty memory (0; -200 dB as "LOGMAG")
 * with the status 0 and, as GetMem does, the reason through
 * VeskControl2_LastError. */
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
