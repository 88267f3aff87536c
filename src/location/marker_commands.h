#pragma once
// The position-marker commands.

// GEOMARKPOSITION: asks which way to place the marker.
void selectMarkerPosition();
// GEOMARKLATLONG: a marker at a typed latitude and longitude.
void markLatLong();
// GEOMARKME: a marker at the computer's current position.
void markCurrentLocation();
// GEOMARKPOINT: a marker at a picked point.
void markPoint();
