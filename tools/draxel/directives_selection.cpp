/*
 * Registers one directive that turns its words into object ids, makes them the pick-first
 * selection and prints how many there are.
 */
#include "directives_selection.h"

#include <vector>

#include "draxel/editor.h"
#include "draxel_testing/editor_state.h"
#include "draxel_testing/selection_prompt.h"
#include "script.h"

namespace draxel_cli {

void addSelectionDirectives(Session& session) {
    session.addDirective(
        L"select",
        L".select HANDLE...|all|last|none  select objects before the next command (a command that takes the "
        L"selection finds it); a selection prompt takes the same words as a line",
        [](const std::wstring& args) {
            std::vector<KvDbObjectId> ids;
            // The word none is tested first, so it skips the lookup and leaves ids empty;
            // setPickfirst then gets an empty list. Other words that select nothing fail the
            // directive.
            if (args != L"none" && !draxel_testing::objectsOfAnswer(args, ids)) {
                kvutPrintf(L"\n\"%s\" selects nothing: handles, all, last or none.\n", args.c_str());
                return false;
            }
            draxel_testing::setPickfirst(ids);
            kvutPrintf(L"\n%d selected.\n", static_cast<int>(ids.size()));
            return true;
        });
}

}  // namespace draxel_cli
