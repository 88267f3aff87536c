#pragma once
// Testing API of the host's task dialogs: choose the buttons, read what was shown.

#include <vector>

#include "draxel/task_dialog.h"

namespace draxel_testing {

struct TaskDialogAnswer {
    int button = KvTaskDialogButton::kCancel;
    // Hyperlinks (0-based, in the content's order) clicked before the button.
    std::vector<int> linksClicked;
};

// Answers for the next dialogs of that id, in order. A dialog without a queued answer
// answers the default. A button the dialog does not have closes it (2).
DRAXEL_API void queueTaskDialogAnswer(const KvString& id, const TaskDialogAnswer& answer);
DRAXEL_API void queueTaskDialogAnswer(const KvString& id, int button);
// The answer of a dialog without a queued answer; 2 (cancel, the cautious choice) unless set.
DRAXEL_API void setDefaultTaskDialogAnswer(int button);

struct TaskDialogRecord {
    KvString id;
    KvString title;
    KvString mainInstruction;
    KvString content;
    int answer = KvTaskDialogButton::kCancel;
    KvWindowHandle parent = nullptr;
};
// Every dialog shown, in order, with its texts as shown.
DRAXEL_API std::vector<TaskDialogRecord> taskDialogs();
DRAXEL_API void clearTaskDialogs();

// Adds (or replaces) a dialog definition in a task-dialog file of the host; it is loaded in
// place of a resource library's dialog of that id.
DRAXEL_API void addTaskDialogDefinition(const KvString& file, const KvTaskDialogDefinition& definition);
// Removes a dialog definition, so the dialog cannot be loaded (as from a damaged file), not
// even from a resource library, until the host starts afresh or the dialog is added again.
DRAXEL_API void removeTaskDialogDefinition(const KvString& file, const KvString& id);
// Writes each dialog shown and its answer to the command line (the command-line host does).
DRAXEL_API void setTaskDialogEcho(bool on);

}  // namespace draxel_testing
