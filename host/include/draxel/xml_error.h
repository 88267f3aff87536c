#pragma once
// Reporting a document that did not load: its parse error becomes the thread's last error.

#include "draxel/kv_core.h"
#include "platform/xml_dom.h"

namespace KvUt {

// The document's parse error code becomes the calling thread's last error
// (platform::lastError), with a text that names the file and the place in it.
DRAXEL_API void SetXmlErrorAsLastError(const platform::XmlDocument& document, const KvString& path);

}  // namespace KvUt
