#pragma once
// The address of one map tile: one digit '0'..'3' per level of detail, the first digit for
// level 1. A key is either empty (no tile) or valid; every way of making one from outside text
// validates it.

#include <string>

#include "util/module/export.h"

class MAPPIX_EXPORT KvGeoQuadKey {
public:
    KvGeoQuadKey();
    explicit KvGeoQuadKey(const std::string& key);
    KvGeoQuadKey(const KvGeoQuadKey& other);
    KvGeoQuadKey(KvGeoQuadKey&& other) noexcept;
    KvGeoQuadKey& operator=(const KvGeoQuadKey& other);
    KvGeoQuadKey& operator=(KvGeoQuadKey&& other) noexcept;
    ~KvGeoQuadKey();

    operator const std::string&() const;
    // No range check: the caller stays below length().
    const char& operator[](unsigned index) const;
    unsigned length() const;
    bool operator<(const KvGeoQuadKey& other) const;
    bool isValid() const;
    // The key of the tile one level up; empty for level 1 and for an empty key.
    KvGeoQuadKey parentKey() const;

private:
    bool validateKey(std::string key) const;

    std::string m_key;
};
