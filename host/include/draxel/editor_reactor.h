#pragma once
// Editor reactors and the editor that holds them: told of commands, system variables, views
// and layouts, whichever area of the host changes them.

#include "draxel/kv_core.h"
#include "draxel/rx.h"

class KvDbDatabase;

class DRAXEL_API KvEditorReactor : public KvRxObject {
public:
    static KvRxClass* desc();
    // The drawing is about to be saved under the name.
    virtual void beginSave(KvDbDatabase* database, const wchar_t* intendedName) {}
    virtual void commandWillStart(const wchar_t* cmdName) {}
    virtual void commandEnded(const wchar_t* cmdName) {}
    virtual void commandCancelled(const wchar_t* cmdName) {}
    virtual void commandFailed(const wchar_t* cmdName) {}
    virtual void modelessOperationWillStart(const wchar_t* contextStr) {}
    virtual void modelessOperationEnded(const wchar_t* contextStr) {}
    virtual void sysVarChanged(const wchar_t* varName, bool success) {}
    virtual void sysVarWillChange(const wchar_t* varName) {}
    // Another layout (or model space, "Model") is shown now.
    virtual void layoutSwitched(const wchar_t* newLayoutName) {}
    // A view of the working drawing changed (pan, zoom, orbit, twist, projection).
    virtual void viewChanged() {}
    virtual void layoutToBeSwitched(const wchar_t* oldLayoutName, const wchar_t* newLayoutName) {}
};
class DRAXEL_API KvEditorReactor2 : public KvEditorReactor {
public:
    static KvRxClass* desc();
};
class DRAXEL_API KvEditorReactor3 : public KvEditorReactor2 {
public:
    static KvRxClass* desc();
};

// The editor, found under "KvEditor": its reactor list.
class DRAXEL_API KvEditor : public KvRxObject {
public:
    static KvEditor* get();
    void addReactor(KvEditorReactor* reactor);
    void removeReactor(KvEditorReactor* reactor);
    KvArray<KvEditorReactor*> reactors() const;
};
