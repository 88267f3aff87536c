#pragma once
// The host's windows and window messages, in small: windows with a text, a client size,
// visibility, an enabled state, a parent and a message handler; one message queue on the main
// thread that window messages are posted to and fetched from. Fetching a message also runs the
// tasks posted to the main thread's run loop (the browser's events among them) while it waits,
// so a message loop of a modal window keeps the host alive.

#include <cstdint>
#include <functional>

#include "draxel/window_handle.h"
#include "draxel/kv_core.h"

using BOOL = int;
using UINT = unsigned;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HWND = KvWindowHandle;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

enum : UINT {
    WM_NULL = 0x0000,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_SETTEXT = 0x000C,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_SHOWWINDOW = 0x0018,
    WM_WINDOWPOSCHANGING = 0x0046,
    WM_HELP = 0x0053,
    WM_KEYDOWN = 0x0100,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_EXITSIZEMOVE = 0x0232,
    WM_USER = 0x0400,
    WM_APP = 0x8000,
};

enum : int { IDOK = 1, IDCANCEL = 2 };
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5 };
// lParam of WM_SHOWWINDOW sent to the child windows of a window shown or hidden.
enum : int { SW_PARENTCLOSING = 1, SW_PARENTOPENING = 3 };
enum : int { VK_TAB = 0x09, VK_RETURN = 0x0D, VK_ESCAPE = 0x1B };
enum : UINT {
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOACTIVATE = 0x0010,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
    SWP_ASYNCWINDOWPOS = 0x4000,
};
enum : WPARAM { SIZE_RESTORED = 0 };

struct RECT {
    long left = 0, top = 0, right = 0, bottom = 0;
};

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// lParam of WM_WINDOWPOSCHANGING: the handler may change the flags.
struct WINDOWPOS {
    HWND hwnd = nullptr;
    HWND hwndInsertAfter = nullptr;
    int x = 0, y = 0, cx = 0, cy = 0;
    UINT flags = 0;
};

inline UINT LOWORD(uintptr_t v) { return static_cast<UINT>(v & 0xFFFF); }
inline UINT HIWORD(uintptr_t v) { return static_cast<UINT>((v >> 16) & 0xFFFF); }
inline LPARAM MAKELPARAM(UINT lo, UINT hi) { return static_cast<LPARAM>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }

using KvUiWindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Creates a window (hidden) whose messages go to the handler; its client area is width by
// height pixels. The handler gets no message before this returns.
DRAXEL_API HWND kvuiCreateWindow(KvUiWindowProc proc, HWND parent, const KvString& text, int width, int height);
// The window's handler is never called again; its children are destroyed first.
DRAXEL_API BOOL DestroyWindow(HWND hwnd);
DRAXEL_API BOOL IsWindow(HWND hwnd);
DRAXEL_API HWND GetParent(HWND hwnd);
// Sends WM_WINDOWPOSCHANGING and WM_SHOWWINDOW (wParam TRUE when shown) to the window, then
// WM_SHOWWINDOW with SW_PARENTOPENING or SW_PARENTCLOSING to its children. Answers whether it
// was visible before.
DRAXEL_API BOOL ShowWindow(HWND hwnd, int cmdShow);
DRAXEL_API BOOL IsWindowVisible(HWND hwnd);
// Answers whether it was disabled before. The host's main window counts as a window.
DRAXEL_API BOOL EnableWindow(HWND hwnd, BOOL enable);
DRAXEL_API BOOL IsWindowEnabled(HWND hwnd);
DRAXEL_API BOOL SetWindowTextW(HWND hwnd, const wchar_t* text);
DRAXEL_API KvString kvuiWindowText(HWND hwnd);
DRAXEL_API BOOL GetClientRect(HWND hwnd, RECT* rect);
// Sends WM_WINDOWPOSCHANGING (whose handler may change the flags), then WM_SIZE when the size
// changed. With SWP_ASYNCWINDOWPOS the change is posted and made when the message is fetched.
DRAXEL_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

// Window messages: posted to the main thread's queue, or handed to the window's handler at once.
DRAXEL_API BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
DRAXEL_API LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
DRAXEL_API void PostQuitMessage(int exitCode);
// Takes the next posted message for any window of the thread (hwnd null), waiting for one and
// running the run loop's posted tasks meanwhile. Answers 0 for WM_QUIT, else non-zero.
DRAXEL_API BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
DRAXEL_API BOOL TranslateMessage(const MSG* msg);
DRAXEL_API LRESULT DispatchMessageW(const MSG* msg);
// The dialog keys of a dialog window: Escape sends it IDCANCEL and Enter IDOK. Answers whether
// the message was one of them (and so handled).
DRAXEL_API BOOL IsDialogMessageW(HWND dialog, MSG* msg);
DRAXEL_API LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
