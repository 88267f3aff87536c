#pragma once
// Host internals of running a command: what every command does before and after its body,
// whether the user typed it or a test began it.

#include <vector>

#include "draxel/documents.h"
#include "draxel/editor.h"

namespace draxel_host {

enum class CommandEnd { kEnded, kCancelled, kFailed };

struct CommandRun {
    KvApDocument* doc = nullptr;
    KvString global;
    KvDbDatabase* undoDb = nullptr;
};

// Tells the editor reactors, locks the document for the command, marks it running and opens
// its undo step. False when the lock was vetoed: the reactors then hear it was cancelled.
bool beginCommandRun(const KvString& global, int32_t flags, CommandRun& run);
void endCommandRun(const CommandRun& run, CommandEnd how);
// The commands running in a document, outermost first.
std::vector<KvString> runningCommandsOf(const KvApDocument* doc);
// The host's own commands (group "DRXL": "UNDO", "REDO", "PLOT"), found when no registered
// command has the name.
KvEdCommand* builtInCommand(const KvString& name, bool global);

// A long command begun now and ended later (beginCommandRun and endCommandRun, the newest
// first); false when the lock was vetoed, or when none is running to end.
bool beginCommand(const KvString& globalName);
bool endCommand(CommandEnd how);
// A modeless operation beside the command line begins or ends.
void beginModelessOperation(const KvString& context);
void endModelessOperation(const KvString& context);
void setLivePreviewStarted(bool started);

}  // namespace draxel_host
