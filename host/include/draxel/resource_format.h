#pragma once
// How a resource library lays out its icons, menus and task dialogs. The host reads them
// through lookups the library exports, beside its string lookup "kvresLoadString":
//
//   extern "C" const KvResIcon* kvresFindIcon(unsigned id);                    null when missing
//   extern "C" int kvresFindMenu(unsigned id, const KvResMenuItem** items);    item count, 0 when missing
//   extern "C" int kvresFindNamedMenu(const wchar_t* name, const KvResMenuItem** items);   the same by name
//   extern "C" int kvresFindTaskDialogs(const wchar_t* file, const KvResTaskDialog** dialogs);
//                                      the dialogs of a task-dialog file by its name; count, 0 when missing
//
// Plain C data only: the library links nothing of the host.

#include <cstdint>

extern "C" {

// An icon at its own size: width * height straight-alpha BGRA pixels, row 0 at the top.
struct KvResIcon {
    int32_t width;
    int32_t height;
    const uint32_t* pixels;
};

// One line of a menu, in order. A line of level n belongs to the nearest line of level n - 1
// before it, which is then a popup (a submenu, id 0); level 0 lines are the menu bar's. The
// lines after text are optional: a popup's name (by which a host menu finds it), the command
// text an item sends when chosen, its icon (an icon id of the library), its flags.
struct KvResMenuItem {
    int32_t level;
    uint32_t id;
    const wchar_t* text;
    const wchar_t* name;
    const wchar_t* command;
    uint32_t icon;
    uint32_t flags;
};

// Flags of a menu line.
enum : uint32_t {
    kKvResMenuGrayed = 0x1,     // shown disabled
    kKvResMenuChecked = 0x2,    // carries a check mark
    kKvResMenuSeparator = 0x4,  // a separator line (id 0, no text, not a popup)
};

// A button of a task dialog: its id (the host's KvTaskDialogButton ids; a dialog's own
// command buttons count from 1001) and its text.
struct KvResTaskDialogButton {
    int32_t id;
    const wchar_t* text;
};

// A task dialog of a task-dialog file. Hyperlinks in the content are written
// <a href="address">text</a>; an empty text is no text.
struct KvResTaskDialog {
    const wchar_t* id;
    const wchar_t* title;
    const wchar_t* mainInstruction;
    const wchar_t* content;
    const wchar_t* footer;
    const KvResTaskDialogButton* buttons;
    int32_t buttonCount;
};

}
