/*
 * Lets a script answer task dialogs before they appear. The .dialog directive turns its button
 * word into a number, then either makes it the default answer or queues it under the dialog's ID.
 * Registering the directive also switches on the echo of dialogs.
 */
#include "directives_helpers.h"

#include <cwctype>
#include <map>
#include <sstream>

#include "draxel/editor.h"
#include "draxel_testing/task_dialogs.h"
#include "script.h"

namespace draxel_cli {

namespace {

// A button by its number or its name.
bool parseButton(std::wstring text, int& button) {
    // Lower-casing first lets the names match in any case: "Yes" finds yes and gives 6.
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    static const std::map<std::wstring, int> names = {{L"ok", 1}, {L"cancel", 2}, {L"yes", 6},
                                                      {L"no", 7}, {L"first", 1001}, {L"second", 1002}};
    if (auto it = names.find(text); it != names.end()) {
        button = it->second;
        return true;
    }
    // Text that is no name must be a number to its end: "1001" passes, "12a" uses two of three
    // characters and fails. An empty word makes std::stoi throw, so a missing BUTTON ends in the
    // usage too.
    try {
        size_t used = 0;
        button = std::stoi(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

}  // namespace

void addHelperDirectives(Session& session) {
    draxel_testing::setTaskDialogEcho(true);
    session.addDirective(
        L"dialog",
        L".dialog ID BUTTON  answer the next task dialog ID with BUTTON (a number, or ok, cancel, yes, no, first, "
        L"second); ID default sets the answer of dialogs without one (cancel unless set)",
        [](const std::wstring& args) {
            std::wistringstream in(args);
            std::wstring id, buttonText;
            in >> id >> buttonText;
            int button = 0;
            if (id.empty() || !parseButton(buttonText, button)) {
                kvutPrintf(L"\nUsage: .dialog ID BUTTON\n");
                return false;
            }
            if (id == L"default") {
                draxel_testing::setDefaultTaskDialogAnswer(button);
            } else {
                draxel_testing::queueTaskDialogAnswer(id, button);
            }
            return true;
        });
}

}  // namespace draxel_cli
