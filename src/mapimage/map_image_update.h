#pragma once
// GEOMAPIMAGEUPDATE and -GEOMAPIMAGEUPDATE: remake the pictures of map images in the drawing.

class KvGeoMapImageUpdateCmd {
public:
    virtual ~KvGeoMapImageUpdateCmd() = default;
    // commandLine: ask on the command line instead of in a task dialog.
    void execute(bool commandLine);
};
