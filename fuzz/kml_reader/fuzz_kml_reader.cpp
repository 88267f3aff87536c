// Any bytes as a KML file: the reader answers read or not, and a location it reads is a
// place on the earth (magnitudes within 90 and 180, hemisphere codes, finite numbers).

#include <cmath>
#include <cstdlib>

#include "dialog/kml_reader.h"
#include "fuzz_files.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::writeInput(data, size, ".kml");
    KvGeoKmlReader reader(true);
    const int read = reader.load(platform::fromUtf8(path), 0);
    const KvGeoLocationRecord& r = reader.record();
    if (read != 0 && read != 1) std::abort();
    if (read == 1) {
        if (!r.fromFile || !reader.placemark()) std::abort();
        if (!(r.latitude >= 0) || !(r.longitude >= 0) || !std::isfinite(r.latitude) || !std::isfinite(r.longitude) ||
            !std::isfinite(r.elevation) || r.latitude > 90 || r.longitude > 180)
            std::abort();
        if ((r.northSouth != KvGeoLocationRecord::kNorth && r.northSouth != KvGeoLocationRecord::kSouth) ||
            (r.eastWest != KvGeoLocationRecord::kEast && r.eastWest != KvGeoLocationRecord::kWest))
            std::abort();
    }
    fuzz::requireEmptyTemporaryFolder();
    return 0;
}
