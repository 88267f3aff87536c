#pragma once
// The host's testing API: tests and the command-line host drive the host through it. The
// module never includes this.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "draxel/documents.h"
#include "draxel/kv_core.h"
#include "draxel/sysvars.h"

namespace draxel_testing {

struct HostOptions {
    bool backgroundMode = false;
    // Folder in which kvrxLoadModule finds real modules; empty: the folder of libdraxel.
    std::string moduleFolder;
    // Name of the first drawing.
    KvString drawingName = L"Drawing1.dwg";
};

// Starts a fresh host with one new drawing. Any earlier host state is torn down first.
DRAXEL_API void startHost(const HostOptions& options = {});
// Shuts the modules down (quitModules), closes every document and clears the host's state.
DRAXEL_API void stopHost();
DRAXEL_API bool hostStarted();
// Shuts the modules down as the host does when it ends: quit to every module (newest first),
// the documents close, then each module unloads (the ones other modules loaded are unloaded
// by them, and anything left over last), the tasks still posted dropped before a module's
// code goes. The rest of the host is left as it is, so what the modules left behind can still
// be seen; stopHost begins with it.
DRAXEL_API void quitModules();
// Tasks that were still posted when a module's code was about to go at shutdown, and were
// dropped (none in a clean shutdown).
DRAXEL_API size_t tasksDroppedAtShutdown();
// Tells the host that a script runs the session ("CMDACTIVE" has bit 0x20 while it does).
DRAXEL_API void setScriptRunning(bool running);
// Called with every event as it is recorded (on the thread that records it).
DRAXEL_API void setEventHook(std::function<void(const KvString&)> hook);

class HostSession {
public:
    explicit HostSession(const HostOptions& options = {}) { startHost(options); }
    ~HostSession() { stopHost(); }
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;
};

// What the host recorded of the calls modules made into it, in order ("addCommand
// GEO_LOCATION GEOMAP", "loadModule KvOstrel.pgx", ...).
DRAXEL_API std::vector<KvString> events();
DRAXEL_API void clearEvents();
// Records an event of a host piece (host internals use this too).
DRAXEL_API void recordEvent(const KvString& event);

// The command-line transcript: prompts, printed text, echoed answers.
DRAXEL_API KvString transcript();
DRAXEL_API void clearTranscript();
// Also hands every piece of text to the sink as it is written (the command-line host
// prints it).
DRAXEL_API void setTranscriptSink(std::function<void(const KvString&)> sink);

// Prompt answers: a queue that prompts take from, then the source (when set). Without
// either a prompt answers cancel. An answer "^C" cancels; an empty answer is Enter; "^E" is
// input the host could not take: the prompt answers RTERROR.
DRAXEL_API void queueAnswers(const std::vector<KvString>& answers);
DRAXEL_API void setAnswerSource(std::function<std::optional<KvString>()> source);
DRAXEL_API size_t pendingAnswers();

// Module loading.
DRAXEL_API void setModuleFolder(const std::string& folder);
DRAXEL_API std::string moduleFolder();
// Makes a built-in sibling module (by file name) fail to load.
DRAXEL_API void setModuleLoadFails(const KvString& fileName, bool fails);
DRAXEL_API void setBackgroundMode(bool on);

struct MessageBoxRecord {
    KvString text;
    KvString caption;
    int icon;
};
DRAXEL_API std::vector<MessageBoxRecord> messageBoxes();

// Runs the tasks posted to the main thread, then one idle message. Answers the number of
// tasks run.
DRAXEL_API int pump();
// Runs posted tasks only.
DRAXEL_API int runPostedTasks();
// Runs the oldest posted task, as one message of the host's loop; false when none is posted.
DRAXEL_API bool runOnePostedTask();
// Sends one idle message (the idle callbacks), without running posted tasks.
DRAXEL_API void runIdleMessage();
DRAXEL_API size_t postedTaskCount();
// Waits until a task is posted (true at once when one is), at most the time; false when none
// came.
DRAXEL_API bool waitForPostedTasks(int timeoutMs);
// Waits for posted tasks (at most 20 ms) and pumps, over and over, until done answers true
// (asked first, then after each pump) or the deadline has passed; answers whether done did.
DRAXEL_API bool pumpUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);
// Makes the calling thread the host's main thread.
DRAXEL_API void setMainThread();

// Documents.
DRAXEL_API KvApDocument* newDocument(const KvString& name);
// Opens a drawing as the host opens a file: the new document becomes current, read fills its
// drawing (the working drawing now), and only then do the reactors hear that it was created.
DRAXEL_API KvApDocument* openDrawing(const KvString& name, const std::function<void()>& read);
DRAXEL_API void closeDocument(KvApDocument* doc);

// Sets a system variable bypassing the read-only rule, with notification.
DRAXEL_API int setSysVar(const KvString& name, const KvResBuf& value);

// Number of times the host was asked to redraw its geographic marker.
DRAXEL_API int geoMarkerUpdates();

}  // namespace draxel_testing
