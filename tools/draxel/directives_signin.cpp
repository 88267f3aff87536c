/*
 * Registers four directives that play the user's and the service's part in a cloud sign-in. Two of
 * them act at once, signing the user in or out, while the other two set how the host behaves
 * afterwards. The state is kept behind the draxel_testing calls, not in this code.
 */
#include "directives_signin.h"

#include "draxel/editor.h"
#include "draxel_testing/web_services.h"
#include "script.h"

namespace draxel_cli {

void addSignInDirectives(Session& session) {
    session.addDirective(L"signin", L".signin  the user signs in to the host's cloud account", [](const std::wstring&) {
        // Being signed in already gives a message but still answers true, so the session isn't
        // marked as failed; signing out twice is treated the same way.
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
                             // A wrong word leaves the earlier setting in force, because the
                             // setter is reached after a match.
                             if (!eitherWord(args, L"ok", L"fail", ok)) return false;
                             draxel_testing::setSignInSucceeds(ok);
                             return true;
                         });
    session.addDirective(L"cloud", L".cloud on|off  whether the host offers online services (on unless set)",
                         [](const std::wstring& args) {
                             bool on = true;
                             if (!eitherWord(args, L"on", L"off", on)) return false;
                             draxel_testing::setCloudSupported(on);
                             return true;
                         });
}

}  // namespace draxel_cli
