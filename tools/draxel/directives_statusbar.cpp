/*
 * Prints balloons as they open and lets a script close one with a chosen result. Registration also
 * installs the printing hook, so the output doesn't depend on a directive being run.
 */
#include "directives_statusbar.h"

#include <map>

#include "draxel/editor.h"
#include "draxel/status_bar.h"
#include "draxel_testing/status_bar.h"
#include "script.h"

namespace draxel_cli {

namespace {

void printBalloon(const draxel_testing::BalloonRecord& b) {
    kvutPrintf(L"\n[Balloon from %s] %s\n%s\n", b.item.c_str(), b.title.c_str(), b.text.c_str());
    if (!b.link.empty()) kvutPrintf(L"[Link] %s\n", b.link.c_str());
}

}  // namespace

void addStatusBarDirectives(Session& session) {
    // printBalloon captures nothing from the session, so the hook holds no pointer into it.
    draxel_testing::setBalloonShownHook(printBalloon);
    session.addDirective(
        L"balloon", L".balloon close|timeout|link  close the open balloon as the user, by its time running out, or by a "
                    L"click on its link",
        [](const std::wstring& args) {
            static const std::map<std::wstring, int> results = {
                {L"close", KvTrayItemBubbleWindowControl::kClosed},
                {L"timeout", KvTrayItemBubbleWindowControl::kTimedOut},
                {L"link", KvTrayItemBubbleWindowControl::kLinkClicked}};
            auto it = results.find(args);
            // The word is checked before the balloons, so a typing error gets the usage line even
            // when none is open.
            if (it == results.end()) {
                kvutPrintf(L"\nUsage: .balloon close|timeout|link\n");
                return false;
            }
            const auto open = draxel_testing::openBalloons();
            if (open.empty()) {
                kvutPrintf(L"\nNo balloon is open.\n");
                return false;
            }
            // The empty list was ruled out above, which back() needs. The last balloon in the list
            // decides whether a link click is possible.
            if (it->second == KvTrayItemBubbleWindowControl::kLinkClicked && open.back().link.empty()) {
                kvutPrintf(L"\nThe balloon has no link.\n");
                return false;
            }
            return draxel_testing::closeBalloon(it->second);
        });
}

}  // namespace draxel_cli
