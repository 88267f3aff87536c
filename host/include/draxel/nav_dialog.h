#pragma once
// The host's file-navigation dialog: the user picks a file to open, listed through one of the
// dialog's filters.

#include "draxel/window_handle.h"
#include "draxel/kv_core.h"

// A filter: the pattern of the names it lists ("*.kml"; several separated by ';') and the
// text that describes it.
struct KvUiNavFilter {
    KvString pattern;
    KvString description;
};
using KvUiNavFilterArray = KvArray<KvUiNavFilter>;
// The dialog's data: the paths of the chosen files, in the order chosen.
using KvUiNavDataArray = KvArray<KvString>;

namespace KvUiNav {
enum Result : int { kOk = 1, kCancel = 2 };
}

class DRAXEL_API CKvUiNavDialog {
public:
    // dialogId 0 and a null resource instance take the host's own dialog; a null parent is
    // the host's main window.
    CKvUiNavDialog(KvUiNavDataArray& data, KvUiNavFilterArray& filters, unsigned dialogId = 0,
                   KvWindowHandle parent = nullptr, void* resourceInstance = nullptr);
    CKvUiNavDialog(const CKvUiNavDialog&) = delete;
    CKvUiNavDialog& operator=(const CKvUiNavDialog&) = delete;

    void setDialogCaption(const KvString& caption) { m_caption = caption; }
    void setPreviewPresent(bool present) { m_previewPresent = present; }
    void setPreviewVisible(bool visible) { m_previewVisible = visible; }
    void setMultiSelectAllowed(bool allowed) { m_multiSelect = allowed; }
    void setOkButtonMenuPresent(bool present) { m_okButtonMenu = present; }

    // Shows the dialog modally: KvUiNav::kOk when the user chose a file (its path is then the
    // data array's only entry), KvUiNav::kCancel otherwise (the data array is left empty).
    int doModal();
    // The filter selected when the dialog closed, 0-based in the filter array's order.
    int selectedFilterIndex() const { return m_filterIndex; }

    const KvString& dialogCaption() const { return m_caption; }
    KvWindowHandle parentWindow() const { return m_parent; }

private:
    KvUiNavDataArray& m_data;
    KvUiNavFilterArray& m_filters;
    unsigned m_dialogId;
    KvWindowHandle m_parent;
    void* m_resourceInstance;
    KvString m_caption;
    bool m_previewPresent = true;
    bool m_previewVisible = true;
    bool m_multiSelect = true;
    bool m_okButtonMenu = true;
    int m_filterIndex = 0;
};
