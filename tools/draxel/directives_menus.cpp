/*
 * Plays the user's part in object context menus and the in-place text editor. The .menu directive
 * finds an object, has its menu shown and prints the items with their ids; .menu-choose then picks
 * from the menu shown last, so it has to come after. The .mtext directive works the other way
 * round: its answer is queued before the editor opens.
 */
#include "directives_menus.h"

#include <optional>

#include "draxel/editor.h"
#include "draxel_testing/context_menus.h"
#include "draxel_testing/mtext_editor.h"
#include "script.h"

namespace draxel_cli {

namespace {

// Drops every ampersand, so "&Copy" prints as "Copy"; a doubled one disappears as well.
std::wstring withoutAmpersands(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text)
        if (c != L'&') out += c;
    return out;
}

void printMenu(const draxel_testing::ObjectMenuRecord& menu) {
    kvutPrintf(L"\nContext menu of %s %llu:\n", menu.className.c_str(),
               static_cast<unsigned long long>(menu.object.handle()));
    for (const auto& item : menu.items) {
        // The top level is indented too: level 0 gets two spaces and level 2 gets six.
        const std::wstring indent(2 * static_cast<size_t>(item.level + 1), L' ');
        if (item.separator) {
            kvutPrintf(L"%s----\n", indent.c_str());
            continue;
        }
        const std::wstring marks = std::wstring(item.enabled ? L"" : L" (disabled)") + (item.checked ? L" (checked)" : L"");
        // A submenu is printed with > and without an id. Other items show the id that .menu-choose
        // accepts.
        if (item.popup) {
            kvutPrintf(L"%s%s >%s\n", indent.c_str(), withoutAmpersands(item.text).c_str(), marks.c_str());
        } else {
            kvutPrintf(L"%s[%u] %s%s\n", indent.c_str(), item.id, withoutAmpersands(item.text).c_str(), marks.c_str());
        }
    }
}

// Only objects with a context menu are searched, so the handle of an object without one gives no
// result, just like an unknown handle.
std::optional<KvDbObjectId> objectOf(const std::wstring& args) {
    const auto candidates = draxel_testing::objectsWithContextMenu();
    if (args == L"last") {
        if (candidates.empty()) return std::nullopt;
        // Taking the newest object this way relies on the list being in order of creation.
        return candidates.back();
    }
    try {
        size_t used = 0;
        // Handles are read as decimal, the form in which printMenu writes them: "2A" stops after
        // one character and is refused.
        const unsigned long long handle = std::stoull(args, &used);
        if (used != args.size()) return std::nullopt;
        for (const KvDbObjectId& id : candidates)
            if (id.handle() == handle) return id;
    } catch (...) {
    }
    // Reached when no candidate has the handle, and also when the text was no number or too large
    // and std::stoull threw.
    return std::nullopt;
}

}  // namespace

void addMenuDirectives(Session& session) {
    session.addDirective(
        L"menu",
        L".menu HANDLE|last  right-click the object of that handle (last: the newest object with a context menu) "
        L"and show its context menu",
        [](const std::wstring& args) {
            const std::optional<KvDbObjectId> id = objectOf(args);
            if (!id) {
                kvutPrintf(L"\nNo object \"%s\" with a context menu in the drawing.\n", args.c_str());
                return false;
            }
            const auto menu = draxel_testing::showObjectContextMenu(*id);
            if (!menu) {
                kvutPrintf(L"\nThe object shows no context menu.\n");
                return false;
            }
            printMenu(*menu);
            return true;
        });
    session.addDirective(L"menu-choose",
                         L".menu-choose ID|TEXT  choose an item of the context menu shown last (by its id or text)",
                         [](const std::wstring& args) {
                             // The whole argument is passed on, so an item's text may contain
                             // spaces.
                             if (!draxel_testing::chooseContextMenuItem(args)) {
                                 kvutPrintf(L"\nNo enabled item \"%s\" in the menu shown last.\n", args.c_str());
                                 return false;
                             }
                             return true;
                         });
    session.addDirective(L"mtext",
                         L".mtext [TEXT]  the next in-place text editor takes TEXT (without TEXT: the user cancels it)",
                         [](const std::wstring& args) {
                             // No text becomes an empty optional, which stands for cancelling and
                             // so stays distinct from a typed text.
                             draxel_testing::queueMTextAnswer(args.empty() ? std::nullopt
                                                                           : std::optional<std::wstring>(args));
                             return true;
                         });
}

}  // namespace draxel_cli
