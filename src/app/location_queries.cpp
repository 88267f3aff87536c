/*
 * Answers two yes-or-no questions for other modules, about a coordinate system and about map
 * images. The first may also load the module, but its answer is settled beforehand and does not
 * depend on the load succeeding. The setting's address is looked up once and shared by later
 * calls.
 */
#include "app/location_queries.h"

#include <cstdint>

#include "draxel/documents.h"
#include "draxel/progress_meter.h"
#include "draxel/rx.h"
#include "mapimage/map_image_checks.h"
#include "livemap/map_manager_reactor.h"
#include "util/host/cs_helpers.h"
#include "util/module/service_name.h"

namespace {

constexpr int32_t kLoadOnDemand = 1;

// The host keeps the setting's storage for the life of the process, so it is located once
// and read on every call.
const int32_t* loadControlSetting() {
    static const int32_t* setting = [] {
        KvDbHostApplicationServices* services = kvdbHostApplicationServices();
        return services ? static_cast<const int32_t*>(services->drxlInternalGetvar(L"pgxalctl")) : nullptr;
    }();
    return setting;
}

}  // namespace

extern "C" MAPPIX_EXPORT bool isGeoCsSupported(const KvString& csId) {
    const bool supported = isCoordinateSystemSupported(csId);
    const int32_t* setting = loadControlSetting();
    const int32_t control = setting ? *setting : 0;
    // Once the service is registered, later calls skip the load.
    if (supported && (control & kLoadOnDemand) && !kvedIsInBackgroundMode() &&
        !kvrxServiceIsRegistered(mappix::kServiceName)) {
        if (kvrxLoadModule(L"Mappix.pgx", false, true)) syncLiveMapsOfVisibleViewports();
    }
    return supported;
}

extern "C" MAPPIX_EXPORT bool isGeomapImageUpdateAllowed() {
    // The drawing is tested first, so the second check runs only with one open.
    return kvDocManagerPtr()->curDocument() && canUpdateMapImage(false);
}
