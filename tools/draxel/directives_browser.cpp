#include "directives_browser.h"

#include <unistd.h>

#include <sstream>

#include "draxel/editor.h"
#include "draxel_testing/browser_testing.h"
#include "draxel_testing/host_testing.h"
#include "platform/utf8.h"
#include "script.h"

namespace draxel_cli {

namespace {

bool pageFailed(const wchar_t* what) {
    const std::string why = draxel_testing::lastBrowserError();
    kvutPrintf(L"\n.page %s failed: %hs\n", what,
               !draxel_testing::pageUrl().empty() ? "the page did not answer"
               : why.empty()                      ? "there is no page"
                                                  : ("there is no page: " + why).c_str());
    return false;
}

// ".page click X Y" and the other page actions.
bool pageAction(const std::wstring& args) {
    std::wistringstream in(args);
    std::wstring action;
    in >> action;
    std::wstring rest;
    std::getline(in >> std::ws, rest);
    const std::string text = platform::toUtf8(rest);
    // A user acts on what they see: the page has loaded first.
    if (!draxel_testing::pageWaitLoaded()) return pageFailed(action.c_str());
    std::wistringstream numbers(rest);
    if (action == L"click") {
        double x, y;
        if (!(numbers >> x >> y)) {
            kvutPrintf(L"\nUsage: .page click X Y\n");
            return false;
        }
        return draxel_testing::pageClick(x, y) || pageFailed(L"click");
    }
    if (action == L"drag") {
        double x1, y1, x2, y2;
        if (!(numbers >> x1 >> y1 >> x2 >> y2)) {
            kvutPrintf(L"\nUsage: .page drag X1 Y1 X2 Y2\n");
            return false;
        }
        return draxel_testing::pageDrag(x1, y1, x2, y2) || pageFailed(L"drag");
    }
    if (action == L"type") return draxel_testing::pageType(text) || pageFailed(L"type");
    if (action == L"key") {
        if (draxel_testing::pagePressKey(text)) return true;
        kvutPrintf(L"\nUsage: .page key Enter|Tab|Escape|Backspace\n");
        return false;
    }
    if (action == L"eval" || action == L"wait") {
        std::string result, error;
        if (!draxel_testing::pageEval(text, &result, &error)) {
            kvutPrintf(L"\n.page %s: %hs\n", action.c_str(), error.c_str());
            return false;
        }
        if (action == L"eval") kvutPrintf(L"\n%hs\n", result.c_str());
        return true;
    }
    if (action == L"settle") return draxel_testing::pageSettle() || pageFailed(L"settle");
    if (action == L"shot") {
        std::string error;
        if (text.empty()) {
            kvutPrintf(L"\nUsage: .page shot FILE\n");
            return false;
        }
        if (!draxel_testing::pageSettle() || !draxel_testing::pageScreenshot(text, &error)) {
            kvutPrintf(L"\n.page shot: %hs\n", error.empty() ? "the page did not settle" : error.c_str());
            return false;
        }
        kvutPrintf(L"\nPage picture written to %hs\n", text.c_str());
        return true;
    }
    kvutPrintf(L"\nUsage: .page click|drag|type|key|eval|wait|settle|shot ...\n");
    return false;
}

}  // namespace

void addBrowserDirectives(Session& session) {
    session.addDirective(L"page",
                         L".page click X Y | drag X1 Y1 X2 Y2 | type TEXT | key NAME | eval JS | wait JS | settle | "
                         L"shot FILE  act in the browser's page as a user would (pixels from its top-left corner)",
                         pageAction);
    // A dialog without a display waits for the script: its next lines run inside the dialog's
    // loop. When the script ends first, the dialog is cancelled as a user closing it would.
    // With a window on the display the user works in it and the script waits.
    // A page still loading may miss the request to close, so it is asked once it has loaded
    // and has nothing in flight, and again (a few times) while the dialog stays.
    bool interactive = isatty(STDIN_FILENO);
    draxel_testing::setModalLoopDriver([&session, interactive, closes = 0]() mutable {
        constexpr int kCloseTries = 3;
        if (interactive && !draxel_testing::browserWouldBeHeadless()) return false;
        if (session.runModalLine()) return true;
        if (closes == kCloseTries) return false;
        if (closes++ == 0) kvutPrintf(L"\nThe session ended while a dialog was open: the dialog is closed.\n");
        if (!draxel_testing::pageUrl().empty()) draxel_testing::pageSettle();
        draxel_testing::closeVisibleWindows();
        return true;
    });
}

}  // namespace draxel_cli
