#pragma once
// The functions the host calls for the module's commands: each checks that the drawing allows
// the command and then runs its body.

#include "draxel/host_app.h"
#include "util/module/export.h"

// GEOGRAPHICLOCATION; also exported for other modules under this name.
extern "C" MAPPIX_EXPORT void GeoGraphicLocation();
// GEOGRAPHICLOCATION for other modules, its file dialog over their window (may be null).
extern "C" MAPPIX_EXPORT void GeoGraphicLocationEx(KvWindowHandle parent);

void GeoRemove();
void GeoMap();
void GeoLocateMe();
void GeoMarkPosition();
void GeoMarkLatLong();
void GeoMarkMe();
void GeoMarkPoint();
void GeoReorientMarker();
void GeoMapImage();
void GeoMapImageUpdate();
void GeoMapImageUpdateCommandLine();

// Prints the marker size ("GEOMARKPOSITIONSIZE") on its own line when it is positive and the
// command echoes.
void echoMarkerSize();
