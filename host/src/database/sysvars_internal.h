#pragma once
// Host internals of system variables: the set a fresh host starts with, and setting one the
// modules may only read.

#include "draxel/sysvars.h"

namespace draxel_host {

void installSystemVariables();
// Sets a system variable bypassing the read-only rule, with notification.
int setSysVarForced(const KvString& name, const KvResBuf& value);

}  // namespace draxel_host
