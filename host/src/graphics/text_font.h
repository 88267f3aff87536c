#pragma once
// Host internals of the text service: the one font face (DejaVu Sans through FreeType) that
// the renderer and the text service set on Cairo contexts.

#include <cairo.h>

namespace draxel_host {

// The face, loaded once; null when the font cannot be found or loaded.
cairo_font_face_t* dejaVuSansFace();
// Capital height over the em size (the height of "H").
double dejaVuCapHeight();
// Sets the face and size on the context, with outlines that scale freely (no hinting).
bool useTextFont(cairo_t* cr, double emSize);

}  // namespace draxel_host
