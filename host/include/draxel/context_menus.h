#pragma once
// Object context menus: a module attaches a context to a class, and when the user right-clicks
// objects of that class (or of a class derived from it) the host asks the context for the
// menu, shows it, and hands the chosen item's id back to it. Main thread only.

#include "draxel/db.h"
#include "draxel/rx.h"

class KvApDocument;

class DRAXEL_API KvEdUIContext : public KvRxObject {
public:
    static KvRxClass* desc();
    // The menu for sub-entities the user picked; by default the menu for their objects.
    virtual void* getSubentityMenuContext(const KvRxClass* cls, const KvArray<KvDbObjectId>& ids,
                                          const KvArray<KvArray<KvDbObjectId>>& /*paths*/) {
        return getMenuContext(cls, ids);
    }
    // The menu for the selected objects (the pick-first selection, which holds the object the
    // user right-clicked): the address of a menu handle (KvMenu*) the context keeps, which the
    // host reads at once. Null, or a null handle: no menu.
    virtual void* getMenuContext(const KvRxClass* cls, const KvArray<KvDbObjectId>& ids) = 0;
    // The user chose the command of that id.
    virtual void onCommand(unsigned id) = 0;
    // Told after getMenuContext, before the menu shows.
    virtual void OnUpdateMenu() {}
};

// Attaches the context to the class (a class has the context attached last); false for a null
// class or context, or a pair already attached.
DRAXEL_API bool kvedAddObjectContextMenu(KvRxClass* cls, KvEdUIContext* context, const void* appId);
DRAXEL_API bool kvedRemoveObjectContextMenu(KvRxClass* cls, KvEdUIContext* context);

// Runs a menu's command text in the document once the menu is done (a posted task): its first
// word names the command, each space or ";" after it is an Enter, and the words between them
// answer the command's prompts. With activate, the document is made current first. eNoDocument
// for a document that is not open (also when the task runs), eInvalidInput for empty text.
DRAXEL_API Drxl::ErrorStatus kvedSendMenuStringToExecute(KvApDocument* doc, const wchar_t* text, bool activate);
