#pragma once
// The position-marker commands: a marker at a typed latitude and longitude, at the computer's
// current position or at a picked point, each handed to the label editor once it is placed.

#include "draxel/ge.h"

// GEOMARKPOSITION: asks which way to place the marker.
void selectMarkerPosition();
// GEOMARKLATLONG: a marker at a typed latitude and longitude.
void markLatLong();
// GEOMARKME: a marker at the computer's current position.
void markCurrentLocation();
// GEOMARKPOINT: a marker at a picked point.
void markPoint();

// Places a marker at the drawing point (world coordinates) in model space, on the current
// layer with the marker size ("GEOMARKPOSITIONSIZE", 1.0 unless that is positive), and lets
// the user type its label.
void createPositionMarker(const KvGePoint3d& point);
// The radius of a new marker.
double markerSize();
