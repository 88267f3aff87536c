#pragma once
// A dialog that is run as a modal dialog by its own message loop but lives on between runs:
// a run shows it and ends by hiding it, with the end state 1 (accepted) or 2 (cancelled).

#include "draxel/ui_dialog.h"

class CDualStateDialog : public CKvUiDialog {
public:
    static constexpr unsigned kTemplateId = 2463;
    static constexpr UINT kKeepFocusMessage = WM_USER + 0x6D01;
    static const wchar_t* runtimeClassName() { return L"CDualStateDialog"; }

    CDualStateDialog();
    ~CDualStateDialog() override;

    // Shows the dialog and runs its message loop until the run ends: 1 accepted, 2 cancelled,
    // -1 when the dialog window cannot be created. The host's main window is disabled while
    // it runs.
    int run();
    int endState() const { return m_endState; }

    virtual void BeginModalState();
    virtual void EndModalState();
    void OnOK() override;
    void OnCancel() override;
    // Ends the run: the main window is enabled again and the dialog hidden. False when the
    // dialog has no window.
    virtual bool endRun();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int m_endState = -1;
    bool m_ended = false;
    bool m_loopRunning = false;
    unsigned m_templateId = kTemplateId;
};
