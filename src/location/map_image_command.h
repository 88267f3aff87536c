#pragma once
// GEOMAPIMAGE: turns part of the live map into a map-image object.
void createMapImage();
