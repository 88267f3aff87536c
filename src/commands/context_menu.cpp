/*
 * Serves the context menu of map images through one context object that lives from
 * registerMapImageContextMenu to unregisterMapImageContextMenu. getMenuContext sets the state of
 * the online items and hands out the menu. onCommand then looks for the chosen id in the type
 * popup and the resolution popup, and passes the matching value to applyToSelectedMapImages. An id
 * found in neither is sent to the current document as command text.
 */
#include "commands/context_menu.h"

#include <iterator>
#include <memory>

#include "draxel/documents.h"
#include "draxel/geo_map.h"
#include "draxel/host_menu.h"
#include "draxel/resources.h"
#include "commands/command_scopes.h"
#include "mapimage/map_image_checks.h"
#include "util/module/module_strings.h"

namespace {

const wchar_t* const kMenuName = L"CONTEXT_MENU_GEOMAPIMAGE";
const wchar_t* const kMapImagePopup = L"PM_GEOMAPIMAGE_MAP_IMAGE";
const wchar_t* const kTypePopup = L"PM_GEOMAPIMAGE_TYPE";
const wchar_t* const kResolutionPopup = L"PM_GEOMAPIMAGE_RESOLUTION";

// The items of the map-image popup that need online maps, by position.
constexpr unsigned kOnlineItems[] = {0, 1, 3};
// The type popup's items in order, and the resolution popup's.
constexpr KvGeoMapType kTypes[] = {kAerial, kRoad, kHybrid};
// The position in the popup is the index here, so the order must match the menu resource: the
// second item gives kResolutionFine.
constexpr KvGeoMapResolution kResolutions[] = {kResolutionFiner, kResolutionFine, kResolutionOptimal,
                                               kResolutionCoarse};

// Owns the context; the host is given only the raw pointer.
std::unique_ptr<KvGeoMapImageContext> g_context;

// The position in the popup of the item with that id; -1 when it is none of the first count.
int positionIn(const MvHostMenu& popup, unsigned id, int count) {
    // The bound is the size of the caller's array, so a position that is found is a valid index
    // into it.
    for (int position = 0; position < count; ++position)
        if (popup.getMenuItemID(position) == id) return position;
    return -1;
}

// Open for write, upgrading a read open when needed.
bool writable(KvDbGeoMap* map) { return map->isWriteEnabled() || map->upgradeOpen() == Drxl::eOk; }

}  // namespace

KvGeoMapImageContext::~KvGeoMapImageContext() { kvDestroyMenu(m_menu); }

KvMenu* KvGeoMapImageContext::menu() {
    if (!m_menu) {
        MvHostMenu loaded;
        // detach passes the menu on to m_menu, which the destructor destroys. After a failed load
        // m_menu stays null and the next call tries again.
        if (loaded.load(mappix::moduleResourceHandle(), kMenuName)) m_menu = loaded.detach();
    }
    return m_menu;
}

// The same menu serves every right-click: only the online items' states change.
void* KvGeoMapImageContext::getMenuContext(const KvRxClass*, const KvArray<KvDbObjectId>&) {
    MvHostMenu root;
    MvHostMenu popup;
    // The highest position in kOnlineItems is 3, so a popup with fewer than four items is left
    // alone.
    if (root.attach(menu()) && popup.attach(root.getSubMenu(kMapImagePopup)) && popup.getMenuItemCount() >= 4) {
        const bool online = canUpdateMapImage(false);
        for (unsigned position : kOnlineItems) popup.enableItem(position, online, true);
    }
    // The result is the address of the member, not the menu itself, so it is valid only while the
    // context lives.
    return &m_menu;
}

void KvGeoMapImageContext::onCommand(unsigned id) {
    MvHostMenu root;
    root.attach(menu());
    KvString command;
    root.getMenuItemCommandString(id, command);

    MvHostMenu types;
    if (types.attach(root.getSubMenu(kTypePopup))) {
        const int position = positionIn(types, id, static_cast<int>(std::size(kTypes)));
        if (position >= 0) {
            // kResolutionOptimal only fills the parameter: with setResolution false it is not
            // applied.
            applyToSelectedMapImages(false, kResolutionOptimal, true, kTypes[position]);
            return;
        }
    }
    MvHostMenu resolutions;
    if (resolutions.attach(root.getSubMenu(kResolutionPopup))) {
        const int position = positionIn(resolutions, id, static_cast<int>(std::size(kResolutions)));
        if (position >= 0) {
            applyToSelectedMapImages(true, kResolutions[position], false, kOff);
            return;
        }
    }
    if (KvApDocument* document = kvDocManagerPtr()->curDocument())
        kvedSendMenuStringToExecute(document, command.c_str(), true);
}

void registerMapImageContextMenu(void* appId) {
    // A second call does nothing, so the context is not attached twice.
    if (g_context) return;
    g_context = std::make_unique<KvGeoMapImageContext>();
    kvedAddObjectContextMenu(KvDbGeoMap::desc(), g_context.get(), appId);
}

void unregisterMapImageContextMenu() {
    if (!g_context) return;
    // The host must let go of the pointer before reset deletes the object behind it.
    kvedRemoveObjectContextMenu(KvDbGeoMap::desc(), g_context.get());
    g_context.reset();
}

void applyToSelectedMapImages(bool setResolution, KvGeoMapResolution resolution, bool setType, KvGeoMapType type) {
    const KvGeoDocLockScope lock;
    KvArray<KvDbObjectId> ids;
    if (!collectPickfirstGeoMaps(ids, false)) return;
    for (const KvDbObjectId& id : ids) {
        KvDbObjectPointer<KvDbGeoMap> map(id, KvDb::kForRead);
        if (!map) continue;
        // The value is compared before writable is called, so an image that already has it is
        // never upgraded to write.
        if (setResolution && map->resolution() != resolution && writable(map.object()))
            map->setResolution(resolution);
        if (setType && map->mapType() != type && writable(map.object())) map->setMapType(type);
    }
}
