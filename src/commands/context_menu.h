#pragma once
// The context menu of map-image objects: the online items follow whether online maps can be
// used now, the map type and resolution items change the selected map images, and every
// other item runs its command text. Main thread only.

#include "draxel/context_menus.h"
#include "draxel/geo_map_types.h"

class KvMenu;

class KvGeoMapImageContext : public KvEdUIContext {
public:
    KvGeoMapImageContext() = default;
    ~KvGeoMapImageContext() override;
    KvGeoMapImageContext(const KvGeoMapImageContext&) = delete;
    KvGeoMapImageContext& operator=(const KvGeoMapImageContext&) = delete;

    void* getMenuContext(const KvRxClass* cls, const KvArray<KvDbObjectId>& ids) override;
    void onCommand(unsigned id) override;
    void OnUpdateMenu() override {}

private:
    // The menu, loaded on first use and kept for the life of the context.
    KvMenu* menu();
    KvMenu* m_menu = nullptr;
};

// At init: attaches the one context to the map-image class.
void registerMapImageContextMenu(void* appId);
// At unload: removes the context and deletes it with its menu.
void unregisterMapImageContextMenu();

// Gives the map images of the pick-first selection the resolution (with setResolution) and the
// map type (with setType) asked for; an object that has them already is not opened for write,
// and one that cannot be opened or written is left as it is.
void applyToSelectedMapImages(bool setResolution, KvGeoMapResolution resolution, bool setType, KvGeoMapType type);
