#pragma once
// Task dialogs: questions and notices with buttons, defined by id in task-dialog files and
// shown modally over a window. A module's dialogs are in its resource library, which the
// module hands over when it loads one.

#include <functional>

#include "draxel/window_handle.h"
#include "draxel/kv_core.h"

// The host's task-dialog file; a module holds its own dialogs of it in its resource library.
#define KV_TASK_DIALOG_FILE L"/KvTaskDialogs;component/TaskDialogs.xaml"

// A substitution: every occurrence of key in the dialog's texts becomes value.
struct TASKDIALOG_KEYVALUE {
    KvString key;
    KvString value;
};

// Ids of the buttons that close a dialog; a dialog's own command buttons count from 1001.
namespace KvTaskDialogButton {
enum : int { kOk = 1, kCancel = 2, kYes = 6, kNo = 7, kFirstCommand = 1001, kSecondCommand = 1002 };
}

// What a dialog tells its callback.
enum KvTaskDialogNotificationCode : unsigned {
    kTdnCreated = 0,
    kTdnButtonClicked = 2,
    kTdnHyperlinkClicked = 3,
    kTdnDestroyed = 5,
};

struct KvTaskDialogNotification {
    unsigned code = kTdnCreated;
    int button = 0;  // kTdnButtonClicked: the button
    KvString link;   // kTdnHyperlinkClicked: the link's address
};

// Answers false to let the dialog go on with its own handling; true to a button click keeps
// the dialog open.
using KvTaskDialogCallback = std::function<bool(KvWindowHandle dialog, const KvTaskDialogNotification&)>;

struct KvTaskDialogButtonDef {
    int id;
    KvString text;
};

// A dialog as its file defines it. Hyperlinks in the content are written
// <a href="address">text</a>.
struct KvTaskDialogDefinition {
    KvString id;
    KvString title;
    KvString mainInstruction;
    KvString content;
    KvString footer;
    KvArray<KvTaskDialogButtonDef> buttons;
};

class DRAXEL_API MvTaskDialog {
public:
    // Loads the dialog of that id from a task-dialog file, with the substitutions applied to
    // every text: the host's own definition when it has one, else the file's dialog as the
    // resource library holds it (a module passes its own library; null for none). False when
    // neither has the dialog.
    bool load(void* resourceLibrary, const KvString& file, const KvString& id,
              const KvArray<TASKDIALOG_KEYVALUE>& substitutions = {});
    // The same from the host's own definitions only.
    bool load(const KvString& file, const KvString& id, const KvArray<TASKDIALOG_KEYVALUE>& substitutions = {}) {
        return load(nullptr, file, id, substitutions);
    }
    bool isLoaded() const { return m_loaded; }
    const KvTaskDialogDefinition& definition() const { return m_def; }
    // Addresses of the content's hyperlinks, in order.
    KvArray<KvString> hyperlinks() const;

    void setCallback(KvTaskDialogCallback callback) { m_callback = std::move(callback); }
    // Shows the dialog modally over the parent (the host's main window when null) and
    // answers the id of the button that closed it: 2 when it was closed without a button or
    // was not loaded.
    int showModal(KvWindowHandle parent = nullptr);

private:
    KvTaskDialogDefinition m_def;
    bool m_loaded = false;
    KvTaskDialogCallback m_callback;
};
