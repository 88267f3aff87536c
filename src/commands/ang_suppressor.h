#pragma once
// Typed latitudes and longitudes are plain angles: while they are asked, "ANGBASE" and
// "ANGDIR" must not turn or mirror them.

#include <cstdint>

#include "draxel/db.h"

// Sets "ANGBASE" to 0 and "ANGDIR" to counter-clockwise in the working drawing for its
// lifetime, and puts back both and "DBMOD" when it goes. Without a working drawing it does
// nothing.
class KvGeoAngSuppressor {
public:
    KvGeoAngSuppressor();
    virtual ~KvGeoAngSuppressor();
    KvGeoAngSuppressor(const KvGeoAngSuppressor&) = delete;
    KvGeoAngSuppressor& operator=(const KvGeoAngSuppressor&) = delete;

private:
    KvDbDatabase* m_db = nullptr;
    int32_t m_dbmod = 0;
    double m_angbase = 0;
    bool m_angdir = false;
    // The "DBMOD" bits that only the suppressor's own change set.
    int32_t m_ownBits = 0;
};
