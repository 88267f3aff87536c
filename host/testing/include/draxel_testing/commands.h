#pragma once
// Testing API of running commands: a command that begins now and ends later, with prompts,
// idle passes or anything else between, as a long command (a plot, an export) runs in the
// host; and the host's live preview.

#include "draxel/kv_core.h"

namespace draxel_testing {

// Begins a command of that global name in the current document as the host begins every
// command: the editor reactors hear commandWillStart, the document is locked for it (with
// the name, so a document-manager reactor may veto), it runs in the document (kvedGetCommand-
// ForDocument, "CMDACTIVE") and opens an undo step. The name need not be registered. False
// when the lock was vetoed: the command is then cancelled and nothing of it remains.
DRAXEL_API bool beginCommand(const KvString& globalName);
enum class CommandEnd { kEnded, kCancelled, kFailed };
// Ends the newest command begun with beginCommand that has not ended: the undo step closes,
// the document is unlocked, and the reactors hear how it ended. False when none is running.
DRAXEL_API bool endCommand(CommandEnd how = CommandEnd::kEnded);

// A modeless operation (a palette or a modeless dialog changing the drawing beside the command
// line) begins or ends in the current document: the editor reactors hear it
// (modelessOperationWillStart, modelessOperationEnded) with its context text.
DRAXEL_API void beginModelessOperation(const KvString& context);
DRAXEL_API void endModelessOperation(const KvString& context);

// Whether a live preview runs (kvedIsLivePreviewStarted; no at the start of a host).
DRAXEL_API void setLivePreviewStarted(bool started);

}  // namespace draxel_testing
