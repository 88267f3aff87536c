#include "draxel/xml_error.h"

#include <string>

#include "platform/last_error.h"

namespace KvUt {

void SetXmlErrorAsLastError(const platform::XmlDocument& document, const KvString& path) {
    const platform::XmlParseError& e = document.parseError();
    KvString text = path + L": ";
    if (e.line > 0) {
        text += L"line " + std::to_wstring(e.line);
        if (e.column > 0) text += L", column " + std::to_wstring(e.column);
        text += L": ";
    }
    text += e.reason;
    platform::setLastError(e.code ? e.code : platform::kErrorFail, text);
}

}  // namespace KvUt
