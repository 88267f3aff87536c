#pragma once
// The host's dialog base: a window made from a dialog template of the current resource source
// (a module's resource library), its command handling (OK, Cancel, close, help), its name and
// its help topic. Dialogs are modeless windows here; a modal run is the dialog's own loop.

#include "draxel/kv_core.h"
#include "draxel/ui_window.h"

// The host's current language tag ("en-US") into the buffer; answers its length.
DRAXEL_API int kvudGetCurrentLanguage(wchar_t* buffer, int size);

class DRAXEL_API CKvUiDialog {
public:
    explicit CKvUiDialog(unsigned templateId, HWND parent = nullptr, void* resourceInstance = nullptr);
    virtual ~CKvUiDialog();
    CKvUiDialog(const CKvUiDialog&) = delete;
    CKvUiDialog& operator=(const CKvUiDialog&) = delete;

    // Makes the (hidden) window from the template found in the host's current resource source,
    // sized as the template says (dialog units of the template's font), then runs
    // OnInitDialog. FALSE when the template is missing or the window exists already.
    BOOL Create(unsigned templateId, HWND parent = nullptr);
    HWND GetSafeHwnd() const { return m_hwnd; }
    BOOL DestroyWindow();
    unsigned templateId() const { return m_templateId; }

    virtual BOOL OnInitDialog();
    // IDOK and IDCANCEL: the base hides the window.
    virtual void OnOK();
    virtual void OnCancel();
    // The dialog's help request: the base shows the help topic of the dialog's prefix and tag.
    virtual void OnDialogHelp();
    // Called by a message loop for each message before it is dispatched; TRUE consumes it.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // The dialog's message handling; the base's answers WM_COMMAND IDOK/IDCANCEL, WM_CLOSE
    // (as IDCANCEL) and WM_HELP, and leaves every other message to the default handling.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    void SetDialogName(const wchar_t* name) { m_name = name ? name : L""; }
    const KvString& dialogName() const { return m_name; }
    void SetContextHelpPrefix(const wchar_t* prefix) { m_helpPrefix = prefix ? prefix : L""; }
    void SetHelpTag(const wchar_t* tag) { m_helpTag = tag ? tag : L""; }
    const KvString& helpPrefix() const { return m_helpPrefix; }
    const KvString& helpTag() const { return m_helpTag; }

protected:
    // The handling of the base for a message, for derived handlers that go on with it.
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND m_hwnd = nullptr;
    unsigned m_templateId;
    HWND m_parent;
    bool m_dying = false;
    KvString m_name, m_helpPrefix, m_helpTag;
};
