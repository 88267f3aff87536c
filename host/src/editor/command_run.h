#pragma once
// Host internals of running a command: what every command does before and after its body,
// whether the user typed it or a test began it.

#include <vector>

#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel_testing/commands.h"

namespace draxel_host {

struct CommandRun {
    KvApDocument* doc = nullptr;
    KvString global;
    KvDbDatabase* undoDb = nullptr;
};

// Tells the editor reactors, locks the document for the command, marks it running and opens
// its undo step. False when the lock was vetoed: the reactors then hear it was cancelled.
bool beginCommandRun(const KvString& global, int32_t flags, CommandRun& run);
void endCommandRun(const CommandRun& run, draxel_testing::CommandEnd how);
// The commands running in a document, outermost first.
std::vector<KvString> runningCommandsOf(const KvApDocument* doc);
// The host's own commands (group "DRXL": "UNDO", "REDO", "PLOT"), found when no registered
// command has the name.
KvEdCommand* builtInCommand(const KvString& name, bool global);

}  // namespace draxel_host
