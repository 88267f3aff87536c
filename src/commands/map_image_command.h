#pragma once
// GEOMAPIMAGE: turns part of the live map into a map-image object. True when the object was
// added; every other way out leaves the drawing as it was.
bool createMapImage();
