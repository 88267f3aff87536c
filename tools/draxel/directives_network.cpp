/*
 * Sets up network matters for a script: .registry writes a setting under the product key of the
 * machine hive, and .credentials queues the answer to a sign-in prompt, so it must run before the
 * prompt appears. Both print their usage and return false on a malformed line.
 */
#include "directives_network.h"

#include <sstream>

#include "draxel/editor.h"
#include "draxel/host_app.h"
#include "platform/credentials_prompt.h"
#include "platform/registry.h"
#include "script.h"

namespace draxel_cli {

namespace {

// ".registry NAME dword VALUE" / ".registry NAME string TEXT": a value under the product key
// of the machine hive.
bool setRegistryValue(const std::wstring& args) {
    std::wistringstream in(args);
    std::wstring name, type, value;
    in >> name >> type;
    // The rest of the line is the value, so a string may contain spaces. If nothing is left,
    // string stores an empty text while dword fails as a bad number.
    std::getline(in >> std::ws, value);
    if (name.empty() || (type != L"dword" && type != L"string")) {
        kvutPrintf(L"\nUsage: .registry NAME dword VALUE | .registry NAME string TEXT\n");
        return false;
    }
    if (type == L"dword") {
        try {
            // The number is converted before the call is made, so text that is no number throws
            // and nothing is written.
            platform::registrySetDword(platform::RegistryHive::kMachine, kvHostProductRegistryKey(), name,
                                       static_cast<uint32_t>(std::stoul(value)));
        } catch (...) {
            kvutPrintf(L"\nBad number for %s.\n", name.c_str());
            return false;
        }
    } else {
        platform::registrySetString(platform::RegistryHive::kMachine, kvHostProductRegistryKey(), name, value);
    }
    return true;
}

// ".credentials USER PASSWORD" answers the next credentials prompt; ".credentials cancel"
// cancels it.
bool queueCredentials(const std::wstring& args) {
    std::wistringstream in(args);
    std::wstring user, password;
    in >> user >> password;
    platform::CredentialsAnswer answer;
    // The word cancels only when it stands alone; with a second word after it, it is taken as a
    // user name.
    if (user == L"cancel" && password.empty()) {
        answer.accepted = false;
    } else if (!user.empty() && !password.empty()) {
        // Both words were split at white space, so neither can contain a space.
        answer.accepted = true;
        answer.user = user;
        answer.password = password;
    } else {
        kvutPrintf(L"\nUsage: .credentials USER PASSWORD | .credentials cancel\n");
        return false;
    }
    platform::queueCredentialsAnswer(answer);
    return true;
}

}  // namespace

void addNetworkDirectives(Session& session) {
    session.addDirective(L"registry", L".registry NAME dword|string VALUE  set a setting under the product key",
                         setRegistryValue);
    session.addDirective(L"credentials", L".credentials USER PASSWORD | cancel  answer the next proxy sign-in",
                         queueCredentials);
}

}  // namespace draxel_cli
