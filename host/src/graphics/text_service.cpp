// The host's text service: DejaVu Sans loaded with FreeType, laid out and drawn with Cairo.

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "draxel/text.h"

#include "cairo_pixels.h"
#include "runtime_state.h"
#include "text_font.h"

namespace draxel_host {

namespace {

// Only a regular file counts. stat follows links, so a link to the font file passes too, while a
// directory of that name fails.
bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Debian's place for fonts-dejavu-core; fontconfig's answer otherwise.
std::string findDejaVuSans() {
    // This path is tried first, so where the package is installed fontconfig and its scan of the
    // installed fonts are skipped.
    const std::string known = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (fileExists(known)) return known;
    std::string found;
    if (FcConfig* config = FcInitLoadConfigAndFonts()) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
        if (pattern) {
            // Both substitutions must run before FcFontMatch, which expects a pattern already
            // completed by the configuration and the defaults.
            FcConfigSubstitute(config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result;
            if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
                FcChar8* file = nullptr;
                FcChar8* family = nullptr;
                // FcFontMatch answers with the nearest font even when the wanted one is absent, so
                // the family is compared and another font leaves the result empty. Both strings
                // belong to the match, so the path is copied before the match is destroyed.
                if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                    FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
                    std::string(reinterpret_cast<char*>(family)) == "DejaVu Sans")
                    found = reinterpret_cast<char*>(file);
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
        FcConfigDestroy(config);
    }
    return found;
}

// Measuring and drawing share these options, so a measured width fits the drawn text. With metrics
// hinting off, advances grow in proportion to the size. Cairo copies the options, which is why
// they can be destroyed here.
void applyFont(cairo_t* cr, cairo_font_face_t* face, double emSize) {
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, emSize);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

// A null cairoFace is the sign that loading failed. capHeight keeps its starting value when there
// is no font or "H" measures no height.
struct Font {
    std::once_flag once;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    cairo_font_face_t* cairoFace = nullptr;
    double capHeight = 0.73;
};

Font& font() {
    // Kept for the life of the process, like the library it holds.
    static Font* f = new Font();
    // The load is tried once per process, by whichever thread comes first. A failure is not
    // retried, so later calls see the same null face.
    std::call_once(f->once, [] {
        std::string path = findDejaVuSans();
        if (path.empty() || FT_Init_FreeType(&f->library) != 0) return;
        if (FT_New_Face(f->library, path.c_str(), 0, &f->face) != 0) return;
        // The Cairo face does not own the FT_Face beneath it, so the FreeType face must live at
        // least as long. Keeping both in the Font ensures that.
        f->cairoFace = cairo_ft_font_face_create_for_ft_face(f->face, 0);
        if (cairo_font_face_status(f->cairoFace) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(f->cairoFace);
            f->cairoFace = nullptr;
            return;
        }
        // The capital height, from the outline of "H" at 1000 units.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* cr = cairo_create(s);
        // An em of 1000 turns the measured height into a fraction: an "H" 729 high gives 0.729.
        // Nothing is drawn; the one-pixel surface is there because a context needs a target.
        applyFont(cr, f->cairoFace, 1000);
        cairo_text_extents_t e;
        cairo_text_extents(cr, "H", &e);
        if (e.height > 0) f->capHeight = e.height / 1000;
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    });
    return *f;
}

}  // namespace

cairo_font_face_t* dejaVuSansFace() { return font().cairoFace; }
double dejaVuCapHeight() { return font().capHeight; }

// Without a font the context is left as it was and the result is false.
bool useTextFont(cairo_t* cr, double emSize) {
    cairo_font_face_t* face = font().cairoFace;
    if (!face) return false;
    applyFont(cr, face, emSize);
    return true;
}

}  // namespace draxel_host

using namespace draxel_host;

namespace {

// Cairo wants premultiplied alpha; host images hold straight alpha.
void premultiply(const KvGiImageBGRA32& image, std::vector<uint32_t>& out) {
    size_t n = size_t(image.width) * image.height;
    out.resize(n);
    for (size_t i = 0; i < n; ++i) out[i] = premultipliedWord(image.pixels[i]);
}

// The image is const, but the memory its pixels pointer leads to is overwritten here. The buffer
// must hold at least width times height words.
void unpremultiply(const std::vector<uint32_t>& in, const KvGiImageBGRA32& image) {
    size_t n = size_t(image.width) * image.height;
    for (size_t i = 0; i < n; ++i) image.pixels[i] = straightPixel(in[i]);
}

}  // namespace

bool kvgiMeasureText(const KvString& text, double pixelSize, KvGiTextExtents& extents) {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    // On failure the extents stay untouched.
    if (!(pixelSize > 0) || !dejaVuSansFace()) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    useTextFont(cr, pixelSize);
    std::string utf8 = narrow(text);
    cairo_text_extents_t te;
    cairo_text_extents(cr, utf8.c_str(), &te);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // The width is the pen's advance, so trailing spaces count in it. The ink box comes from the
    // outlines alone, and its top is negative when the ink rises above the baseline.
    extents.width = te.x_advance;
    extents.ascent = fe.ascent;
    extents.descent = fe.descent;
    extents.height = fe.ascent + fe.descent;
    extents.inkLeft = te.x_bearing;
    extents.inkTop = te.y_bearing;
    extents.inkWidth = te.width;
    extents.inkHeight = te.height;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return true;
}

// The box only centres the text. No clip is set for it, so longer text runs past its sides up to
// the image's edge. The colour is applied opaque.
bool kvgiDrawText(const KvGiImageBGRA32& image, const KvString& text, double pixelSize, const KvCmEntityColor& color,
                  double x, double y, double width, double height) {
    if (!image.pixels || image.width == 0 || image.height == 0 || !(pixelSize > 0) || !dejaVuSansFace()) return false;
    KvGiTextExtents e;
    if (!kvgiMeasureText(text, pixelSize, e)) return false;
    std::vector<uint32_t> buffer;
    premultiply(image, buffer);
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, int(image.width));
    // The buffer is packed with four bytes per pixel and no row padding, so Cairo's stride has to
    // be exactly that.
    if (stride != int(image.width) * 4) return false;
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(buffer.data()),
                                                              CAIRO_FORMAT_ARGB32, int(image.width), int(image.height),
                                                              stride);
    cairo_t* cr = cairo_create(s);
    useTextFont(cr, pixelSize);
    cairo_set_source_rgb(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0);
    // Cairo places text by its baseline. With y 0, a box height of 20, a text height of 14 and an
    // ascent of 11, the baseline falls at 3 + 11 = 14.
    cairo_move_to(cr, x + (width - e.width) / 2, y + (height - e.height) / 2 + e.ascent);
    std::string utf8 = narrow(text);
    cairo_show_text(cr, utf8.c_str());
    cairo_destroy(cr);
    // Cairo may hold drawing back, so the surface is flushed before the buffer is read.
    cairo_surface_flush(s);
    cairo_surface_destroy(s);
    unpremultiply(buffer, image);
    return true;
}
