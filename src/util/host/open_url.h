#pragma once
// Opening a web address in the user's browser.

#include "draxel/kv_core.h"

// Hands an http: or https: address to the desktop's opener as one argument, without a shell.
// Any other address (file:, javascript:, a bare path) is refused and nothing runs. Answers
// whether the opener was started; callers do not need the answer.
bool openUrl(const KvString& address);
