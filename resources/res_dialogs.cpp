// The resource library's dialog templates, looked up by id the way the host's dialog base
// expects: the caption, the size in dialog units and the window style.

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace {

constexpr unsigned kWsPopup = 0x80000000u, kWsCaption = 0x00C00000u, kWsSysMenu = 0x00080000u,
                   kWsThickFrame = 0x00040000u;

struct DialogTemplate {
    unsigned id;
    const wchar_t* caption;
    int width, height;  // dialog units of "MS Shell Dlg" 8
    unsigned style;
};

constexpr DialogTemplate kDialogs[] = {
    // The map dialog: nothing but the embedded browser.
    {2463, L"Geographic Location", 480, 345, kWsPopup | kWsCaption | kWsSysMenu | kWsThickFrame},
};

}  // namespace

// Fills the caption (at most size - 1 characters and a terminating zero), the size and the
// style of the template with the id; answers 1, or 0 when there is no such template.
extern "C" __attribute__((visibility("default"))) int kvresLoadDialog(unsigned id, wchar_t* caption, int size,
                                                                     int* width, int* height, unsigned* style) {
    const auto* it = std::find_if(std::begin(kDialogs), std::end(kDialogs),
                                  [id](const DialogTemplate& d) { return d.id == id; });
    if (it == std::end(kDialogs)) return 0;
    if (caption && size > 0) {
        int n = std::min(static_cast<int>(std::wcslen(it->caption)), size - 1);
        std::wmemcpy(caption, it->caption, static_cast<size_t>(n));
        caption[n] = 0;
    }
    if (width) *width = it->width;
    if (height) *height = it->height;
    if (style) *style = it->style;
    return 1;
}
