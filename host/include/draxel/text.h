#pragma once
// The host's text service: one line of text laid out and drawn with Cairo and FreeType in
// DejaVu Sans. The renderer draws text primitives with it; modules measure texts and draw them
// onto images (overlays, labels).

#include "draxel/gi_draw.h"
#include "draxel/gi_image.h"
#include "draxel/kv_core.h"

struct KvGiTextExtents {
    // Advance width of the whole text, trailing spaces included.
    double width = 0;
    // The font's line height at that size (ascent plus descent).
    double height = 0;
    double ascent = 0;
    double descent = 0;
    // Box of the inked pixels, relative to the start of the baseline (y downward).
    double inkLeft = 0, inkTop = 0, inkWidth = 0, inkHeight = 0;
};

// Measures the text at a font size in pixels (the em size). False for a size that is not
// positive or when the font cannot be loaded.
DRAXEL_API bool kvgiMeasureText(const KvString& text, double pixelSize, KvGiTextExtents& extents);

// Draws the text centred in the rectangle (x, y, width, height; y downward) of the image,
// blending it over the pixels there (straight alpha, so a transparent image gets coloured
// pixels whose alpha is the text's coverage). False for an image without pixels, a size that is
// not positive or when the font cannot be loaded.
DRAXEL_API bool kvgiDrawText(const KvGiImageBGRA32& image, const KvString& text, double pixelSize,
                             const KvCmEntityColor& color, double x, double y, double width, double height);
