#pragma once
// The pick-first selection set from outside a prompt, and how often the wait cursor showed.

#include <vector>

#include "draxel/db.h"

namespace draxel_host {

void setPickfirst(const std::vector<KvDbObjectId>& ids);
std::vector<KvDbObjectId> pickfirst();
int waitCursorShowings();
bool waitCursorShown();

}  // namespace draxel_host
