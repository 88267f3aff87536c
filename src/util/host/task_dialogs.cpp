/*
 * Loads a task dialog by id from the module's resources and runs it modally, with at most one text
 * substitution. The callback is attached before showing; a failure to load answers as Cancel
 * would.
 */
#include "util/host/task_dialogs.h"

#include "util/module/module_strings.h"

int showTaskDialog(const wchar_t* dialogId, const TASKDIALOG_KEYVALUE* substitution, KvWindowHandle owner,
                   KvTaskDialogCallback callback) {
    if (!dialogId || !*dialogId) return KvTaskDialogButton::kCancel;
    KvArray<TASKDIALOG_KEYVALUE> substitutions;
    if (substitution) substitutions.push_back(*substitution);
    MvTaskDialog dialog;
    if (!dialog.load(mappix::moduleResourceHandle(), KV_TASK_DIALOG_FILE, dialogId, substitutions))
        return KvTaskDialogButton::kCancel;
    if (callback) dialog.setCallback(std::move(callback));
    return dialog.showModal(owner ? owner : kdsw_drxlMainWnd());
}
