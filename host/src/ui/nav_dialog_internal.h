#pragma once
// Host internals of the file-navigation dialog: the answers the user will give, what each
// dialog showed, and which files a filter matches.

#include <functional>
#include <optional>
#include <vector>

#include "draxel/nav_dialog.h"

namespace draxel_host {

struct FileDialogAnswer {
    bool ok = true;  // false: the user cancelled
    KvString path;
    int filterIndex = -1;  // -1: the first filter that matches the file's name, else the first
};
struct FileDialogRecord {
    KvString caption;
    KvUiNavFilterArray filters;
    unsigned dialogId = 0;
    KvWindowHandle parent = nullptr;
    void* resourceInstance = nullptr;
    bool previewPresent = false;
    bool previewVisible = false;
    bool multiSelect = false;
    bool okButtonMenu = false;
    bool ok = false;
    KvString path;
    int filterIndex = 0;
};
using FileDialogHandler = std::function<std::optional<FileDialogAnswer>(const FileDialogRecord& shown)>;

void queueFileDialogAnswer(const FileDialogAnswer& answer);
void setFileDialogHandler(FileDialogHandler handler);
size_t pendingFileDialogAnswers();
std::vector<FileDialogRecord> fileDialogs();
void clearFileDialogs();
void setFileDialogEcho(bool on);
bool fileDialogFilterMatches(const KvUiNavFilter& filter, const KvString& path);

}  // namespace draxel_host
