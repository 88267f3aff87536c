#pragma once
// What the tooltip service laid out, and whether the host offers it.

#include <vector>

#include "draxel/tooltip_service.h"

namespace draxel_host {

std::vector<KvEdToolTipData> toolTipsFormatted();
void setToolTipServiceAvailable(bool available);

}  // namespace draxel_host
