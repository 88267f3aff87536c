#pragma once
// The prompts for a drawing's location point and north direction, and the densifying of a
// polygon (the coordinate-system boundary is drawn from one).

#include "draxel/ge.h"
#include "draxel/kv_core.h"

// Nine points per edge of the closed polygon: each edge from its point towards the next in
// nine equal steps, the closing point not repeated.
void densifyPolygon(const KvArray<KvGePoint3d>& polygon, KvArray<KvGePoint3d>& out);

// Asks for the location point, showing p (world) as the default; a picked point (current
// UCS) becomes p in world coordinates, Enter keeps p. False only when the user cancels.
bool promptLocationPoint(KvGePoint3d& p);

// Asks for the north direction, as an angle (Enter keeps north) or, after the keyword
// "First", as two points; up is the ground plane's normal and base (world) the angle's base
// point. north is degrees clockwise from the drawing's +Y axis (up = +Z) and changes only
// with RTNORM. Answers RTNORM, RTCAN (cancel, or a point not given) or RTERROR.
int promptNorthDirection(double& north, const KvGeVector3d& up, const KvGePoint3d& base);
