#include "util/host/open_url.h"

#include "platform/letter_case.h"
#include "platform/shell_open.h"

namespace {

bool hasWebScheme(const KvString& address) {
    size_t colon = address.find(L':');
    if (colon == KvString::npos) return false;
    const std::wstring_view scheme = std::wstring_view(address).substr(0, colon);
    return platform::sameTextNoCase(scheme, L"http") || platform::sameTextNoCase(scheme, L"https");
}

}  // namespace

bool openUrl(const KvString& address) {
    // Other schemes could open local files or run code in the handler the desktop picks.
    if (!hasWebScheme(address)) return false;
    for (wchar_t c : address)
        if (c < 0x20 || c == 0x7F) return false;
    return platform::shellOpen(address);
}
