#pragma once
// What the host's dialogs and language services share with its window piece.

#include "draxel/kv_core.h"

namespace draxel_host {

// A dialog asked for its help topic (the host records it; there is no help viewer).
void addHelpRequest(const KvString& dialogName, const KvString& prefix, const KvString& tag);
KvString currentLanguage();

}  // namespace draxel_host

void draxelResetWindows();
