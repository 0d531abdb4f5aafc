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
 *       VeskControl2_LastError
 *   <0  the interface refused the call (VC2_* below); nothing ran. Except
 *       VC2_NO_UI: a method that shows a window (InsDiag, SelectSigGen,
 *       SelectP1dB, SelectAMPM, SelectSaveMeas; SelectCal, SelectKit,
 *       LoadCal and SaveCal with the file name "?") could not show it (no
 *       display, or not on the thread of the process's application object);
 *       it answered at once as if the window had been closed unused, and
 *       that answer is in the result buffer.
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

/* Kinds of argument values. */
#define VC2_EMPTY 0
#define VC2_BOOL 1
#define VC2_INT 2
#define VC2_DOUBLE 3
#define VC2_TEXT 4

typedef struct VeskControl2_Value {
    int kind;         /* VC2_EMPTY, VC2_BOOL, VC2_INT, VC2_DOUBLE or VC2_TEXT */
    int64_t i;        /* VC2_BOOL (0 or not) and VC2_INT */
    double d;         /* VC2_DOUBLE */
    const char* text; /* VC2_TEXT, UTF-8, NUL-terminated */
} VeskControl2_Value;

typedef struct VeskControl2_Object VeskControl2_Object;

/* Answers a message box: return the button pressed (0 OK, 1 Cancel, 2 Abort,
 * 3 Retry, 4 Ignore, 5 Yes, 6 No) or -1 for the box's default. buttons: 0 OK,
 * 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel.
 * icon: 0 none, 1 critical, 2 question, 3 exclamation, 4 information. */
typedef int (*VeskControl2_MessageCallback)(void* user, const char* text, const char* caption,
                                            int buttons, int icon);
/* Answers an input box: write the answer (NUL-terminated) and return 1, or
 * return 0 for Cancel. */
typedef int (*VeskControl2_InputCallback)(void* user, const char* prompt, const char* title,
                                          char* answer, size_t answerSize);

/* Version of this interface (1). */
int VeskControl2_InterfaceVersion(void);

/* A new object on the calling thread; NULL when it cannot be made. Once
 * that thread has ended, every call of the object answers VC2_WRONG_THREAD
 * (RequestStop too); only Destroy remains. */
VeskControl2_Object* VeskControl2_Create(void);
/* Releases the object (any thread). The thread's state and link stay.
 * Called on another thread while a call of the object runs, it waits for
 * that call to return (RequestStop first to cut a long one short; never
 * from a callback that the running call waits on). Called from a callback
 * of the object's own running call, it returns at once and the object is
 * released when that call returns. */
void VeskControl2_Destroy(VeskControl2_Object* object);

/* The method's slot (0 to 40), or -1; its name and argument count. */
int VeskControl2_MethodSlot(const char* name);
const char* VeskControl2_MethodName(int slot);
int VeskControl2_MethodArgCount(int slot);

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
 * run-time error its source and description (for a refusal the reason). */
int VeskControl2_LastError(char* source, size_t sourceSize, char* description,
                           size_t descriptionSize);

/* A trace as numbers: format is a GetData keyword ("LOGMAG", "PHASE", "GD",
 * "TD" ...) or "COMPLEX" (y real part, y2 imaginary part); memory reads the
 * memory trace. x is the frequency in Hz (the time in s in CW mode, in ns
 * for "TD"). At most capacity points are written; *count gets the number of
 * points of the trace (VC2_BUFFER_TOO_SMALL when it exceeds capacity). y2 may
 * be NULL unless the format is "COMPLEX". */
int VeskControl2_GetTrace(VeskControl2_Object* object, const char* para, const char* format,
                          int memory, double* x, double* y, double* y2, int capacity, int* count);

/* Callbacks for the object's thread (NULL removes one). */
int VeskControl2_SetMessageCallback(VeskControl2_Object* object, VeskControl2_MessageCallback cb,
                                    void* user);
int VeskControl2_SetInputCallback(VeskControl2_Object* object, VeskControl2_InputCallback cb,
                                  void* user);
/* Message boxes shown on the object's thread since the last clear, each as
 * "caption|text". */
int VeskControl2_MessageCount(VeskControl2_Object* object);
int VeskControl2_Message(VeskControl2_Object* object, int index, char* text, size_t textSize);
int VeskControl2_ClearMessages(VeskControl2_Object* object);

/* Asks the running call of the object's thread to end early (from any
 * thread): it fails with run-time error 18. VC2_WRONG_THREAD once the
 * object's thread has ended. */
int VeskControl2_RequestStop(VeskControl2_Object* object);

#ifdef __cplusplus
}
#endif

#endif /* VESKCONTROL2_H */
