#pragma once
// How the host writes a geographic position for the user.

#include "draxel/ge.h"
#include "draxel/kv_core.h"

// The texts of a lon/lat/alt point (x longitude, y latitude in degrees, z altitude in
// metres): the angles in degrees, minutes and seconds to a hundredth with the hemisphere
// (48°51'30.24" N, 2°17'40.20" E), the altitude in metres to a hundredth without trailing
// zeros (35 m, 12.5 m). RTNORM; RTERROR, the texts untouched, for a value that is not finite,
// a latitude beyond ±90 or a longitude beyond ±180.
DRAXEL_API int kvedFormatLonLatAlt(const KvGePoint3d& lonLatAlt, KvString& longitude, KvString& latitude,
                                   KvString& altitude);
