#include "dialog/dual_state_dialog.h"

#include "util/module/module_strings.h"

CDualStateDialog::CDualStateDialog() : CKvUiDialog(kTemplateId, nullptr, nullptr) {}

CDualStateDialog::~CDualStateDialog() {
    EnableWindow(kdsw_drxlMainWnd(), TRUE);
    m_ended = true;
}

void CDualStateDialog::BeginModalState() {
    if (GetSafeHwnd()) EnableWindow(GetSafeHwnd(), FALSE);
}

void CDualStateDialog::EndModalState() {
    if (GetSafeHwnd()) EnableWindow(GetSafeHwnd(), TRUE);
}

void CDualStateDialog::OnOK() {
    m_endState = 1;
    endRun();
}

void CDualStateDialog::OnCancel() {
    m_endState = 2;
    endRun();
}

bool CDualStateDialog::endRun() {
    m_ended = true;
    // Enabled before the dialog is hidden; otherwise Windows could activate another program's
    // window.
    EnableWindow(kdsw_drxlMainWnd(), TRUE);
    if (!GetSafeHwnd()) return false;
    EnableWindow(kdsw_drxlMainWnd(), TRUE);
    ShowWindow(GetSafeHwnd(), SW_HIDE);
    return true;
}

LRESULT CDualStateDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kKeepFocusMessage) return TRUE;
    return CKvUiDialog::WindowProc(message, wParam, lParam);
}

int CDualStateDialog::run() {
    EnableWindow(kdsw_drxlMainWnd(), FALSE);
    if (GetSafeHwnd()) EnableWindow(GetSafeHwnd(), TRUE);
    if (!GetSafeHwnd()) {
        // The template is the module's own.
        mappix::ModuleResourceScope resources;
        if (!Create(m_templateId, nullptr)) {
            EnableWindow(kdsw_drxlMainWnd(), TRUE);
            return -1;
        }
    }
    m_ended = false;
    m_loopRunning = false;
    ShowWindow(GetSafeHwnd(), SW_SHOW);
    // Showing the window runs handlers at once; if one has already ended the run, the loop must
    // not start waiting for messages.
    if (!m_ended && !m_loopRunning) {
        m_loopRunning = true;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) {
            HWND self = GetSafeHwnd();
            // Keyboard navigation is handled first; only unclaimed messages are dispatched.
            if (!self || (!PreTranslateMessage(&msg) && !IsDialogMessageW(self, &msg))) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (m_ended) break;
        }
    }
    return m_endState;
}
