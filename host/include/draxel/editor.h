#pragma once
// The editor: command registration and running, editor reactors, the command-line printer
// and the prompts answered by the user.

#include <functional>

#include "draxel/ge.h"
#include "draxel/kv_core.h"
#include "draxel/rx.h"

class KvApDocument;
class KvDbDatabase;

// ---- command line ----

// Formats like the host's printf and appends to the command line. "%s" takes wide text
// (as "%ls" does), "%hs" narrow text. "%.<n>q<m>" prints a real in the host's real format:
// the shortest text (at most n significant digits) that reads back as the same number;
// m is the unit mode, 0 meaning the plain decimal form.
DRAXEL_API int kvutPrintf(const wchar_t* format, ...);
DRAXEL_API KvString kvutFormat(const wchar_t* format, ...);

// ---- commands ----

using KvRxFunctionPtr = void (*)();

namespace KvCmd {
enum Flags : int32_t {
    kModal = 0x0,
    kTransparent = 0x1,
    kUsePickSet = 0x2,
    kRedraw = 0x4,
    kNoPaperSpace = 0x40,
    kNoOem = 0x100,
    kUndefined = 0x200,
    kInProgress = 0x400,
    kDefun = 0x800,
    kNoNewStack = 0x10000,
    kNoInternalLock = 0x20000,
    kDocReadLock = 0x80000,
    kDocExclusiveLock = 0x100000,
    kSession = 0x200000,
    kInterruptible = 0x400000,
    kNoHistory = 0x800000,
    kNoUndoMarker = 0x1000000,
    kNoBlockEditor = 0x2000000,
};
}

class DRAXEL_API KvEdCommand : public KvRxObject {
public:
    KvEdCommand(const KvString& group, const KvString& global, const KvString& local, int32_t flags,
                KvRxFunctionPtr func)
        : m_group(group), m_global(global), m_local(local), m_flags(flags), m_func(func) {}
    const KvString& groupName() const { return m_group; }
    const KvString& globalName() const { return m_global; }
    const KvString& localName() const { return m_local; }
    int32_t commandFlags() const { return m_flags; }
    KvRxFunctionPtr functionAddr() const { return m_func; }

private:
    KvString m_group, m_global, m_local;
    int32_t m_flags;
    KvRxFunctionPtr m_func;
};

// The host's command stack, found under "DRXL_REGISTERED_COMMANDS".
class DRAXEL_API KvEdCommandStack : public KvRxObject {
public:
    static KvEdCommandStack* get();
    Drxl::ErrorStatus addCommand(const wchar_t* group, const wchar_t* globalName, const wchar_t* localName,
                                 int32_t flags, KvRxFunctionPtr func, void* uiContext = nullptr, int fcode = -1,
                                 void* resourceHandle = nullptr, KvEdCommand** cmdOut = nullptr);
    Drxl::ErrorStatus removeCmd(const wchar_t* group, const wchar_t* globalName);
    Drxl::ErrorStatus removeGroup(const wchar_t* group);
    // A command by its global name (global true) or local name.
    KvEdCommand* lookupCmd(const KvString& name, bool global) const;
    // Every registered command, by group then by registration order.
    KvArray<const KvEdCommand*> commands() const;
};

// Runs a command by global or local name (case-insensitive; a leading '_' asks for the
// global name), as the user typing it would: the flag rules apply, reactors are notified.
// Answers false for an unknown command or one the host refused.
DRAXEL_API bool kvedRunCommand(const KvString& name);
// The innermost command running in a document, empty for none.
DRAXEL_API KvString kvedGetCommandForDocument(const KvApDocument* doc);
// True while the plot preview ("PREVIEW") runs in the current document.
DRAXEL_API bool kvedInPlotPreview();
// True while the host shows a live preview of a change the user has not made yet (a
// property hovered over): nothing slow or lasting should happen for it.
DRAXEL_API bool kvedIsLivePreviewStarted();

// ---- editor reactors ----

#include "draxel/editor_reactor.h"

// Input-point monitors (KvEdInputPointMonitor) and each document's manager of them.
#include "draxel/input_point.h"

// ---- prompts ----

// Keywords and input flags for the next prompt (space-separated keyword list).
DRAXEL_API int kvedInitGet(int flags, const wchar_t* keywords);
DRAXEL_API int kvedGetKword(const wchar_t* prompt, KvString& result);
DRAXEL_API int kvedGetString(int allowSpaces, const wchar_t* prompt, KvString& result);
DRAXEL_API int kvedGetInt(const wchar_t* prompt, int& result);
DRAXEL_API int kvedGetReal(const wchar_t* prompt, double& result);
// Points are in the current UCS; base point may be null. A keyword answer gives RTKWORD and
// kvedGetInput hands it over. With a base point and KvEdInit::kDashedLine the rubber band
// from the base point is dashed. An angle typed is in degrees; a point typed with a base
// point gives the angle from the base point.
DRAXEL_API int kvedGetPoint(const KvGePoint3d* basePoint, const wchar_t* prompt, KvGePoint3d& result);
DRAXEL_API int kvedGetCorner(const KvGePoint3d* basePoint, const wchar_t* prompt, KvGePoint3d& result);
DRAXEL_API int kvedGetAngle(const KvGePoint3d* basePoint, const wchar_t* prompt, double& radians);
// The same with a default: the prompt shows it in degrees (" <90>: ") and Enter answers it
// with RTNORM.
DRAXEL_API int kvedGetAngle(const KvGePoint3d* basePoint, const wchar_t* prompt, double defaultRadians,
                            double& radians);
DRAXEL_API int kvedGetInput(KvString& keyword);

namespace KvEdInit {
enum : int { kNoNull = 1, kNoZero = 2, kNoNegative = 4, kNoLimits = 8, kDashedLine = 32, kNoZDirection = 64,
             // A keyword prompt also takes text that is no keyword, answered as typed.
             kAnyInput = 128 };
}

// ---- run loop and idle ----

// Idle callbacks and the main thread (draxel/run_loop.h).
#include "draxel/run_loop.h"
