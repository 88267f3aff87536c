#pragma once
// What the host's dialogs and language services share with its window piece.

#include <cstddef>
#include <functional>
#include <vector>

#include "draxel/kv_core.h"
#include "draxel/window_handle.h"

namespace draxel_host {

// A dialog asked for its help topic (the host records it; there is no help viewer).
void addHelpRequest(const KvString& dialogName, const KvString& prefix, const KvString& tag);
KvString currentLanguage();

struct WindowRecord {
    KvWindowHandle handle = nullptr;
    KvWindowHandle parent = nullptr;
    KvString text;
    bool visible = false;
    bool enabled = true;
    int width = 0, height = 0;
};
// Every window that exists, in creation order (not the main window).
std::vector<WindowRecord> windowRecords();
size_t postedMessageCount();
struct HelpRecord {
    KvString dialogName;
    KvString prefix;
    KvString tag;
};
std::vector<HelpRecord> helpRequests();
// Called by a message loop that has nothing to do before it waits.
void setModalLoopDriver(std::function<bool()> driver);
// The user closes every visible top-level window.
void closeVisibleWindows();
void setCurrentLanguage(const KvString& tag);

}  // namespace draxel_host

void draxelResetWindows();
