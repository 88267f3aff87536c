// Object context menus: contexts attached to classes, the menu the user opens on an object,
// the item chosen, and the command text a menu sends.

#include "draxel/context_menus.h"

#include <algorithm>
#include <cwctype>
#include <sstream>

#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/resources.h"
#include "draxel/run_loop.h"
#include "context_menus_internal.h"
#include "command_line.h"
#include "runtime_state.h"

using namespace draxel_host;
using morvane::draxel::base::threading::RunLoopTask;

DRAXEL_DEFINE_DESC(KvEdUIContext, KvRxObject)

namespace {

struct Attached {
    KvRxClass* cls;
    KvEdUIContext* context;
    const void* appId;
};

struct ShownMenu {
    KvEdUIContext* context = nullptr;
    ObjectMenuRecord record;
    std::vector<bool> reachable;  // per item: it and every popup above it enabled
};

struct ContextMenus {
    std::vector<Attached> attached;  // in the order attached
    std::optional<ShownMenu> shown;
    std::vector<ObjectMenuRecord> history;
};

ContextMenus& menus() {
    static ContextMenus m;
    return m;
}

// The context for the object's class or its nearest parent; the one attached last wins.
const Attached* contextFor(const KvRxClass* cls) {
    for (; cls; cls = cls->myParent()) {
        const auto& a = menus().attached;
        auto it = std::find_if(a.rbegin(), a.rend(), [&](const Attached& e) { return e.cls == cls; });
        if (it != a.rend()) return &*it;
    }
    return nullptr;
}

void flatten(const KvMenu& menu, int level, bool reachable, ShownMenu& out) {
    for (size_t i = 0; i < menu.itemCount(); ++i) {
        const KvMenu::Item& item = menu.item(i);
        out.record.items.push_back({item.id, item.text, level, item.subMenu != nullptr, item.separator, item.enabled,
                                    item.checked, item.command, item.icon});
        out.reachable.push_back(reachable && item.enabled);
        if (item.subMenu) flatten(*item.subMenu, level + 1, reachable && item.enabled, out);
    }
}

KvString plainText(const KvString& text) {
    KvString out;
    for (wchar_t c : text)
        if (c != L'&') out += static_cast<wchar_t>(std::towlower(c));
    return out;
}

bool documentOpen(const KvApDocument* doc) {
    for (KvApDocument* d : kvDocManagerPtr()->documents())
        if (d == doc) return true;
    return false;
}

// Runs the words of a menu's command text: the command, then its answers.
void runMenuString(KvApDocument* doc, const KvString& text, bool activate) {
    if (!documentOpen(doc)) return;
    if (activate) kvDocManagerPtr()->activateDocument(doc);
    std::vector<KvString> words;
    KvString word;
    for (wchar_t c : text) {
        if (c == L' ' || c == L';') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    words.push_back(word);
    // Answers go before any queued already: they are this command's.
    auto& answers = commandLine().answers;
    answers.insert(answers.begin(), words.begin() + 1, words.end());
    kvutPrintf(L"\nCommand: %s\n", words.front().c_str());
    kvedRunCommand(words.front());
}

}  // namespace

bool kvedAddObjectContextMenu(KvRxClass* cls, KvEdUIContext* context, const void* appId) {
    auto& a = menus().attached;
    if (!cls || !context) return false;
    if (std::any_of(a.begin(), a.end(), [&](const Attached& e) { return e.cls == cls && e.context == context; }))
        return false;
    a.push_back({cls, context, appId});
    record(L"addObjectContextMenu " + cls->name());
    return true;
}

bool kvedRemoveObjectContextMenu(KvRxClass* cls, KvEdUIContext* context) {
    auto& a = menus().attached;
    auto it = std::find_if(a.begin(), a.end(), [&](const Attached& e) { return e.cls == cls && e.context == context; });
    if (it == a.end()) return false;
    a.erase(it);
    if (menus().shown && menus().shown->context == context) menus().shown.reset();
    record(L"removeObjectContextMenu " + cls->name());
    return true;
}

Drxl::ErrorStatus kvedSendMenuStringToExecute(KvApDocument* doc, const wchar_t* text, bool activate) {
    if (!doc || !documentOpen(doc)) return Drxl::eNoDocument;
    KvString command = text ? text : L"";
    const size_t first = command.find_first_not_of(L" ;");
    if (first == KvString::npos) return Drxl::eInvalidInput;
    command.erase(0, first);
    record(L"sendMenuString " + command);
    kvedExecuteOnMainThread(RunLoopTask::fromFunction([doc, command, activate] { runMenuString(doc, command, activate); }),
                            false);
    return Drxl::eOk;
}

void draxelResetContextMenus() { menus() = ContextMenus(); }

namespace draxel_host {

std::optional<ObjectMenuRecord> showObjectContextMenu(KvDbObjectId object) {
    menus().shown.reset();
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvDbObject* obj = db && object.database() == db ? db->objectOf(object.handle()) : nullptr;
    if (!obj || obj->isErased()) return std::nullopt;
    const Attached* a = contextFor(obj->isA());
    if (!a) return std::nullopt;
    auto& selection = commandLine().pickfirst;
    if (std::find(selection.begin(), selection.end(), object) == selection.end()) selection = {object};
    KvEdUIContext* context = a->context;
    auto* handle = static_cast<KvMenu**>(context->getMenuContext(a->cls, selection));
    if (!handle || !*handle) return std::nullopt;
    context->OnUpdateMenu();
    ShownMenu shown;
    shown.context = context;
    shown.record.object = object;
    shown.record.className = a->cls->name();
    shown.record.selection = selection;
    flatten(**handle, 0, true, shown);
    menus().history.push_back(shown.record);
    menus().shown = std::move(shown);
    record(L"objectContextMenu " + a->cls->name());
    return menus().shown->record;
}

bool chooseContextMenuItem(const KvString& idOrText) {
    std::optional<ShownMenu> shown = std::move(menus().shown);
    menus().shown.reset();
    if (!shown) return false;
    unsigned id = 0;
    try {
        size_t used = 0;
        const unsigned long v = std::stoul(idOrText, &used);
        if (used == idOrText.size()) id = static_cast<unsigned>(v);
    } catch (...) {
    }
    const auto& items = shown->record.items;
    for (size_t i = 0; i < items.size(); ++i) {
        const ObjectMenuItemRecord& item = items[i];
        if (item.id == 0) continue;
        if (id != 0 ? item.id != id : plainText(item.text) != plainText(idOrText)) continue;
        if (!shown->reachable[i]) return false;
        const bool stillAttached = std::any_of(menus().attached.begin(), menus().attached.end(),
                                               [&](const Attached& e) { return e.context == shown->context; });
        if (!stillAttached) return false;
        record(L"contextMenuChoice " + std::to_wstring(item.id));
        shown->context->onCommand(item.id);
        return true;
    }
    return false;
}

std::vector<ObjectMenuRecord> objectMenusShown() { return menus().history; }

std::vector<KvDbObjectId> objectsWithContextMenu() {
    std::vector<KvDbObjectId> ids;
    if (KvDbDatabase* db = kvdbWorkingDatabase()) {
        db->forEachObject([&](KvDbObject* obj) {
            if (!obj->isErased() && contextFor(obj->isA())) ids.push_back(obj->objectId());
        });
    }
    return ids;
}
size_t objectContextMenuCount() { return menus().attached.size(); }

}  // namespace draxel_host
