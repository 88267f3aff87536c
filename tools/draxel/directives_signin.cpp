#include "directives_signin.h"

#include "draxel/editor.h"
#include "draxel_testing/web_services.h"
#include "script.h"

namespace draxel_cli {

namespace {

bool expectWord(const std::wstring& args, const wchar_t* yes, const wchar_t* no, bool& value) {
    if (args == yes || args == no) {
        value = args == yes;
        return true;
    }
    kvutPrintf(L"\nExpected \"%s\" or \"%s\", got \"%s\".\n", yes, no, args.c_str());
    return false;
}

}  // namespace

void addSignInDirectives(Session& session) {
    session.addDirective(L"signin", L".signin  the user signs in to the host's cloud account", [](const std::wstring&) {
        if (!draxel_testing::userSignsIn()) kvutPrintf(L"\nAlready signed in.\n");
        return true;
    });
    session.addDirective(L"signout", L".signout  the user signs out of the host's cloud account",
                         [](const std::wstring&) {
                             if (!draxel_testing::userSignsOut()) kvutPrintf(L"\nAlready signed out.\n");
                             return true;
                         });
    session.addDirective(L"signin-answer",
                         L".signin-answer ok|fail  how the sign-ins the host starts end from now on (ok unless set)",
                         [](const std::wstring& args) {
                             bool ok = true;
                             if (!expectWord(args, L"ok", L"fail", ok)) return false;
                             draxel_testing::setSignInSucceeds(ok);
                             return true;
                         });
    session.addDirective(L"cloud", L".cloud on|off  whether the host offers online services (on unless set)",
                         [](const std::wstring& args) {
                             bool on = true;
                             if (!expectWord(args, L"on", L"off", on)) return false;
                             draxel_testing::setCloudSupported(on);
                             return true;
                         });
}

}  // namespace draxel_cli
