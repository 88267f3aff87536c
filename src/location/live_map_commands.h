#pragma once
// GEOMAP and GEOLOCATEME.

// GEOMAP: chooses the live map shown in the current viewport.
void selectLiveMapType();
// GEOLOCATEME: shows or hides the computer's current position.
void toggleShowLocation();
