#pragma once
// GEOMAPIMAGEUPDATE and -GEOMAPIMAGEUPDATE: remake the pictures of map images in the drawing.

#include "draxel/db.h"

class KvGeoMapImageUpdateCmd {
public:
    virtual ~KvGeoMapImageUpdateCmd() = default;
    // commandLine: ask on the command line instead of in a task dialog.
    void execute(bool commandLine);
};

// What the two questions answer when the user did not end them normally.
constexpr int kGeoPromptNotNormal = 180;

// The user selects map images (not those on locked layers); their ids are appended. 0, or
// kGeoPromptNotNormal with the ids as they were.
int promptForMapImages(KvArray<KvDbObjectId>& ids);
// Whether to optimise the resolution, on the command line; Enter takes "Yes". 0, or
// kGeoPromptNotNormal with the flag as it was.
int promptOptimiseResolution(bool& optimise);
