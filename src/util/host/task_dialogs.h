#pragma once
// Questions and notices of the module: task dialogs of the host's task-dialog file by id, as
// the module's resource library holds them.

#include "draxel/host_app.h"
#include "draxel/task_dialog.h"

// Shows the dialog of that id ("Mappix....") over the owner (the host's main window when
// none) and answers the id of the button that closed it; 2, the cautious answer, when the id
// is missing or the dialog cannot be loaded.
int showTaskDialog(const wchar_t* dialogId, const TASKDIALOG_KEYVALUE* substitution = nullptr,
                   KvWindowHandle owner = nullptr, KvTaskDialogCallback callback = nullptr);
