// The host's windows and its one message queue on the main thread.

#include "draxel/ui_window.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "runtime_state.h"
#include "main_thread_wait.h"
#include "ui_window_internal.h"

using namespace draxel_host;

namespace {

struct Window {
    KvUiWindowProc proc;
    HWND parent = nullptr;
    KvString text;
    bool visible = false;
    bool enabled = true;
    int width = 0, height = 0;
};

struct Windows {
    std::map<HWND, std::unique_ptr<Window>> byHandle;
    std::vector<HWND> order;
    bool mainEnabled = true;
    std::mutex queueLock;  // posting is allowed from any thread
    std::deque<MSG> queue;
    std::function<bool()> modalDriver;
    std::vector<draxel_host::HelpRecord> help;
    KvString language = L"en-US";
};

Windows& windows() {
    static Windows w;
    return w;
}

Window* find(HWND hwnd) {
    auto& m = windows().byHandle;
    auto it = m.find(hwnd);
    return it == m.end() ? nullptr : it->second.get();
}

LRESULT deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find(hwnd);
    if (!w) return 0;
    // A copy: the handler may destroy its own window.
    KvUiWindowProc proc = w->proc;
    return proc ? proc(hwnd, message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

std::vector<HWND> childrenOf(HWND parent) {
    std::vector<HWND> out;
    for (HWND h : windows().order)
        if (Window* w = find(h); w && w->parent == parent) out.push_back(h);
    return out;
}

// A change of position or size made when its message is fetched (SWP_ASYNCWINDOWPOS).
constexpr UINT kAsyncWindowPos = WM_USER + 0x7F00;

struct PendingPos {
    HWND insertAfter;
    int x, y, cx, cy;
    UINT flags;
};

}  // namespace

HWND kvuiCreateWindow(KvUiWindowProc proc, HWND parent, const KvString& text, int width, int height) {
    auto w = std::make_unique<Window>();
    w->proc = std::move(proc);
    w->parent = parent;
    w->text = text;
    w->width = std::max(0, width);
    w->height = std::max(0, height);
    HWND handle = w.get();
    windows().byHandle[handle] = std::move(w);
    windows().order.push_back(handle);
    return handle;
}

BOOL DestroyWindow(HWND hwnd) {
    if (!find(hwnd)) return FALSE;
    for (HWND child : childrenOf(hwnd)) DestroyWindow(child);
    deliver(hwnd, WM_DESTROY, 0, 0);
    Windows& ws = windows();
    ws.order.erase(std::remove(ws.order.begin(), ws.order.end(), hwnd), ws.order.end());
    // Messages still posted to it are dropped.
    {
        std::lock_guard lock(ws.queueLock);
        ws.queue.erase(std::remove_if(ws.queue.begin(), ws.queue.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                       ws.queue.end());
    }
    ws.byHandle.erase(hwnd);
    return TRUE;
}

KvWindowHandle kdsw_drxlMainWnd() {
    static int mainWindow;
    return &mainWindow;
}

BOOL IsWindow(HWND hwnd) { return hwnd && (hwnd == kdsw_drxlMainWnd() || find(hwnd)); }

HWND GetParent(HWND hwnd) {
    Window* w = find(hwnd);
    return w ? w->parent : nullptr;
}

BOOL ShowWindow(HWND hwnd, int cmdShow) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    const bool wasVisible = w->visible;
    const bool show = cmdShow != SW_HIDE;
    WINDOWPOS pos{hwnd, nullptr, 0, 0, w->width, w->height,
                  static_cast<UINT>(SWP_NOMOVE | SWP_NOSIZE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW))};
    if (wasVisible != show) deliver(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!(w = find(hwnd))) return wasVisible;
    w->visible = show;
    if (wasVisible != show) {
        deliver(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        for (HWND child : childrenOf(hwnd))
            deliver(child, WM_SHOWWINDOW, show ? TRUE : FALSE, show ? SW_PARENTOPENING : SW_PARENTCLOSING);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    Window* w = find(hwnd);
    return w && w->visible;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    if (hwnd && hwnd == kdsw_drxlMainWnd()) {
        const bool was = windows().mainEnabled;
        windows().mainEnabled = enable != FALSE;
        return was ? FALSE : TRUE;
    }
    Window* w = find(hwnd);
    if (!w) return FALSE;
    const bool was = w->enabled;
    w->enabled = enable != FALSE;
    return was ? FALSE : TRUE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    if (hwnd && hwnd == kdsw_drxlMainWnd()) return windows().mainEnabled;
    Window* w = find(hwnd);
    return w && w->enabled;
}

BOOL SetWindowTextW(HWND hwnd, const wchar_t* text) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    w->text = text ? text : L"";
    deliver(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return TRUE;
}

KvString kvuiWindowText(HWND hwnd) {
    Window* w = find(hwnd);
    return w ? w->text : KvString();
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = find(hwnd);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, w->width, w->height};
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!find(hwnd)) return FALSE;
    if (flags & SWP_ASYNCWINDOWPOS) {
        auto* pending = new PendingPos{insertAfter, x, y, cx, cy, static_cast<UINT>(flags & ~SWP_ASYNCWINDOWPOS)};
        if (PostMessageW(hwnd, kAsyncWindowPos, 0, reinterpret_cast<LPARAM>(pending))) return TRUE;
        delete pending;
        return FALSE;
    }
    WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
    deliver(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    Window* w = find(hwnd);
    if (!w) return FALSE;
    if (!(pos.flags & SWP_NOSIZE) && (w->width != std::max(0, pos.cx) || w->height != std::max(0, pos.cy))) {
        w->width = std::max(0, pos.cx);
        w->height = std::max(0, pos.cy);
        deliver(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<UINT>(w->width), static_cast<UINT>(w->height)));
    }
    if (pos.flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOW);
    if (pos.flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Windows& ws = windows();
    {
        std::lock_guard lock(ws.queueLock);
        ws.queue.push_back(MSG{hwnd, message, wParam, lParam});
    }
    wakeMainThread();
    return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return deliver(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) { PostMessageW(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0); }

BOOL GetMessageW(MSG* msg, HWND, UINT, UINT) {
    Windows& ws = windows();
    for (;;) {
        const uint64_t seen = wakeCount();
        {
            std::lock_guard lock(ws.queueLock);
            if (!ws.queue.empty()) {
                *msg = ws.queue.front();
                ws.queue.pop_front();
                return msg->message == WM_QUIT ? FALSE : TRUE;
            }
        }
        if (runPostedTasksNow() > 0) continue;
        if (ws.modalDriver && ws.modalDriver()) continue;
        waitForWake(seen, std::chrono::steady_clock::now() + std::chrono::hours(24));
    }
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    if (msg->message == kAsyncWindowPos) {
        std::unique_ptr<PendingPos> p(reinterpret_cast<PendingPos*>(msg->lParam));
        return SetWindowPos(msg->hwnd, p->insertAfter, p->x, p->y, p->cx, p->cy, p->flags);
    }
    return deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN || !find(dialog)) return FALSE;
    if (msg->hwnd != dialog && GetParent(msg->hwnd) != dialog) return FALSE;
    if (msg->wParam == VK_ESCAPE) {
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    }
    if (msg->wParam == VK_RETURN) {
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    return FALSE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) DestroyWindow(hwnd);
    return 0;
}

void draxel_host::addHelpRequest(const KvString& dialogName, const KvString& prefix, const KvString& tag) {
    windows().help.push_back({dialogName, prefix, tag});
    record(L"help " + prefix + L" " + tag);
}

KvString draxel_host::currentLanguage() { return windows().language; }

void draxelResetWindows() {
    Windows& ws = windows();
    // What the modules left behind goes without being told: their code may be gone.
    {
        std::lock_guard lock(ws.queueLock);
        for (const MSG& m : ws.queue)
            if (m.message == kAsyncWindowPos) delete reinterpret_cast<PendingPos*>(m.lParam);
        ws.queue.clear();
    }
    ws.byHandle.clear();
    ws.order.clear();
    ws.mainEnabled = true;
    ws.modalDriver = nullptr;
    ws.help.clear();
    ws.language = L"en-US";
}

namespace draxel_host {

std::vector<WindowRecord> windowRecords() {
    std::vector<WindowRecord> out;
    for (HWND h : ::windows().order) {
        Window* w = find(h);
        out.push_back({h, w->parent, w->text, w->visible, w->enabled, w->width, w->height});
    }
    return out;
}

size_t postedMessageCount() {
    std::lock_guard lock(::windows().queueLock);
    return ::windows().queue.size();
}

std::vector<HelpRecord> helpRequests() { return ::windows().help; }

void setModalLoopDriver(std::function<bool()> driver) { ::windows().modalDriver = std::move(driver); }

void closeVisibleWindows() {
    for (HWND h : ::windows().order)
        if (Window* w = find(h); w && w->visible && !w->parent) PostMessageW(h, WM_CLOSE, 0, 0);
}

void setCurrentLanguage(const KvString& tag) { ::windows().language = tag; }

}  // namespace draxel_host
