#pragma once
// Map images: drawables rendered in a parallel top view straight into an image's own pixels,
// in bands of rows on several threads at once (each band its own context over the same pixels).

#include <vector>

#include "draxel/ge.h"
#include "draxel/gi.h"
#include "draxel/gi_image.h"

namespace draxel_host {

// Renders the drawables over the box's x and y into a new, transparent image of the size
// (its pixels an array allocation the caller owns; straight alpha). False for an empty size,
// one above what the host's images hold, or when the memory cannot be had. The drawables' draw
// must be safe to run on several threads at once (they are only read).
bool renderTopViewImage(const std::vector<KvGiDrawable*>& drawables, const KvGePoint3d& minPoint,
                        const KvGePoint3d& maxPoint, unsigned width, unsigned height, KvGiImageBGRA32& image);

// How many threads draw a map image; 0 (the default) lets the machine's cores decide.
void setMapImageRenderThreads(unsigned threads);

}  // namespace draxel_host
