#include "app/command_table.h"

#include "commands/command_handlers.h"

namespace {
constexpr const wchar_t* kGroup = L"GEO_LOCATION";
// Not in paper space, not in the block editor.
constexpr int32_t kLocationFlags = KvCmd::kNoPaperSpace | KvCmd::kNoBlockEditor;
// The update commands also take the pick-first selection.
constexpr int32_t kUpdateFlags = kLocationFlags | KvCmd::kUsePickSet;
}  // namespace

const KvGeoCommandEntry* geoCommandTable() {
    // Local names come from the string table (null here); the row without a handler ends it.
    static const KvGeoCommandEntry table[] = {
        {kGroup, L"GEOGRAPHICLOCATION", nullptr, kLocationFlags, &GeoGraphicLocation, 2427},
        {kGroup, L"GEOREMOVE", nullptr, kLocationFlags, &GeoRemove, 2464},
        {kGroup, L"GEOMAP", nullptr, kLocationFlags, &GeoMap, 2482},
        {kGroup, L"GEOLOCATEME", nullptr, kLocationFlags, &GeoLocateMe, 2483},
        {kGroup, L"GEOMARKPOSITION", nullptr, kLocationFlags, &GeoMarkPosition, 2494},
        {kGroup, L"GEOMARKLATLONG", nullptr, kLocationFlags, &GeoMarkLatLong, 2524},
        {kGroup, L"GEOMARKME", nullptr, kLocationFlags, &GeoMarkMe, 2522},
        {kGroup, L"GEOMARKPOINT", nullptr, kLocationFlags, &GeoMarkPoint, 2523},
        {kGroup, L"GEOREORIENTMARKER", nullptr, kLocationFlags, &GeoReorientMarker, 2586},
        {kGroup, L"GEOMAPIMAGE", nullptr, kLocationFlags, &GeoMapImage, 2453},
        {kGroup, L"GEOMAPIMAGEUPDATE", nullptr, kUpdateFlags, &GeoMapImageUpdate, 2660},
        {kGroup, L"-GEOMAPIMAGEUPDATE", nullptr, kUpdateFlags, &GeoMapImageUpdateCommandLine, 2665},
        {nullptr, nullptr, nullptr, 0, nullptr, 0},
    };
    return table;
}
