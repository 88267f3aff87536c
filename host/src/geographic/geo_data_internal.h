#pragma once
// Host internals of geographic data: how often the position marker was asked to update.

namespace draxel_host {

int& geoMarkerUpdateCount();

}  // namespace draxel_host
