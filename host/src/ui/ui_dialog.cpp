// The host's dialog base.

#include "draxel/ui_dialog.h"

#include <algorithm>
#include <cwchar>

#include "draxel/rx.h"
#include "runtime_state.h"
#include "platform/dynlib.h"
#include "ui_window_internal.h"

using namespace draxel_host;

namespace {

// Base units of the dialog font the templates use ("MS Shell Dlg" 8 at 96 dots per inch).
constexpr int kBaseUnitX = 6, kBaseUnitY = 13;

using LoadDialogFn = int (*)(unsigned, wchar_t*, int, int*, int*, unsigned*);

}  // namespace

int kvudGetCurrentLanguage(wchar_t* buffer, int size) {
    KvString tag = currentLanguage();
    // With no buffer or no room, returns the full length without the terminator, so a caller needs
    // one character more than this.
    if (!buffer || size <= 0) return static_cast<int>(tag.size());
    // Leaves room for the terminator: "en-US" with size 4 copies "en-" and returns 3.
    int n = std::min(static_cast<int>(tag.size()), size - 1);
    std::wmemcpy(buffer, tag.c_str(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

CKvUiDialog::CKvUiDialog(unsigned templateId, HWND parent, void*) : m_templateId(templateId), m_parent(parent) {}

CKvUiDialog::~CKvUiDialog() {
    // The derived parts are gone: the window must not call into them while it goes.
    m_dying = true;
    DestroyWindow();
}

BOOL CKvUiDialog::Create(unsigned templateId, HWND parent) {
    // One window at a time: a hidden dialog still has its window, so Create fails until
    // DestroyWindow is called.
    if (m_hwnd) return FALSE;
    void* resources = kvrxGetResourceHandle();
    auto load = resources ? reinterpret_cast<LoadDialogFn>(platform::findSymbol(resources, "kvresLoadDialog")) : nullptr;
    wchar_t caption[256] = {};
    int cx = 0, cy = 0;
    unsigned style = 0;
    // Fails before any member changes, leaving the earlier template id and parent in place.
    if (!load || !load(templateId, caption, 256, &cx, &cy, &style)) return FALSE;
    m_templateId = templateId;
    m_parent = parent;
    // The window procedure holds a pointer to this object, so the object must stay at its address
    // while the window exists. Dialog units are quarters of the base width and eighths of the base
    // height: 100 by 80 units become 150 by 130 pixels.
    m_hwnd = kvuiCreateWindow(
        [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (m_dying) return 0;
            return WindowProc(message, wParam, lParam);
        },
        parent, caption, cx * kBaseUnitX / 4, cy * kBaseUnitY / 8);
    record(L"dialog created " + std::to_wstring(templateId));
    // Sent once m_hwnd is set, so OnInitDialog can already use the window.
    SendMessageW(m_hwnd, WM_INITDIALOG, 0, 0);
    return TRUE;
}

BOOL CKvUiDialog::DestroyWindow() {
    if (!m_hwnd) return FALSE;
    HWND h = m_hwnd;
    // Cleared before the call, so a nested DestroyWindow returns FALSE, and messages that arrive
    // during destruction do not reach DefWindowProcW through Default.
    m_hwnd = nullptr;
    return ::DestroyWindow(h);
}

BOOL CKvUiDialog::OnInitDialog() { return TRUE; }

void CKvUiDialog::OnOK() {
    // Only hides the window; it lives on until DestroyWindow or the destructor.
    if (m_hwnd) ShowWindow(m_hwnd, SW_HIDE);
}

void CKvUiDialog::OnCancel() {
    if (m_hwnd) ShowWindow(m_hwnd, SW_HIDE);
}

void CKvUiDialog::OnDialogHelp() { addHelpRequest(m_name, m_helpPrefix, m_helpTag); }

BOOL CKvUiDialog::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CKvUiDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return Default(message, wParam, lParam);
}

LRESULT CKvUiDialog::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: return OnInitDialog();
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) OnOK();
            if (LOWORD(wParam) == IDCANCEL) OnCancel();
            return 0;
        // Closing counts as Cancel, so by default the window is hidden, not destroyed.
        case WM_CLOSE: OnCancel(); return 0;
        case WM_HELP: OnDialogHelp(); return TRUE;
        default: return m_hwnd ? DefWindowProcW(m_hwnd, message, wParam, lParam) : 0;
    }
}
