#pragma once
// Testing API of the host's file-navigation dialog: choose the file, read what was shown.

#include <functional>
#include <optional>
#include <vector>

#include "draxel/nav_dialog.h"

namespace draxel_testing {

struct FileDialogAnswer {
    bool ok = true;  // false: the user cancelled
    KvString path;
    // The filter the user selected; -1: the first filter whose pattern matches the file's
    // name, else the first. An index the dialog does not have cancels it.
    int filterIndex = -1;
};

// What a dialog showed, and how it closed.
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

// Answers for the next dialogs, in order.
DRAXEL_API void queueFileDialogAnswer(const FileDialogAnswer& answer);
// Asked for a dialog with no queued answer (the command-line host asks on the terminal); no
// handler, or one that answers nothing, cancels the dialog.
using FileDialogHandler = std::function<std::optional<FileDialogAnswer>(const FileDialogRecord& shown)>;
DRAXEL_API void setFileDialogHandler(FileDialogHandler handler);
DRAXEL_API size_t pendingFileDialogAnswers();

// Every dialog shown, in order.
DRAXEL_API std::vector<FileDialogRecord> fileDialogs();
DRAXEL_API void clearFileDialogs();
// Writes each dialog shown and its answer to the command line (the command-line host does).
DRAXEL_API void setFileDialogEcho(bool on);

// True when the name matches the filter's pattern (letter case aside).
DRAXEL_API bool fileDialogFilterMatches(const KvUiNavFilter& filter, const KvString& path);

}  // namespace draxel_testing
