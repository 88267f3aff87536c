#pragma once
// Host internals of task dialogs: the answers the user will give, what each dialog showed,
// and dialog definitions added to or taken from a module's resource file.

#include <vector>

#include "draxel/task_dialog.h"

namespace draxel_host {

struct TaskDialogAnswer {
    int button = KvTaskDialogButton::kCancel;
    std::vector<int> linksClicked;  // hyperlinks clicked before the button
};
struct TaskDialogRecord {
    KvString id;
    KvString title;
    KvString mainInstruction;
    KvString content;
    int answer = KvTaskDialogButton::kCancel;
    KvWindowHandle parent = nullptr;
};

void queueTaskDialogAnswer(const KvString& id, const TaskDialogAnswer& answer);
void queueTaskDialogAnswer(const KvString& id, int button);
void setDefaultTaskDialogAnswer(int button);
std::vector<TaskDialogRecord> taskDialogs();
void clearTaskDialogs();
void addTaskDialogDefinition(const KvString& file, const KvTaskDialogDefinition& definition);
void removeTaskDialogDefinition(const KvString& file, const KvString& id);
void setTaskDialogEcho(bool on);

}  // namespace draxel_host
