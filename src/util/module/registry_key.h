#pragma once
// One value under the host's product key, opened for reading in the machine hive or, only when
// the key is missing there, in the user hive. Copies share the open key; the last one closes it.
// A key that could not be opened fails every read, and a failed read leaves the caller's preset.

#include <cstdint>
#include <memory>

#include "draxel/kv_core.h"

class RegistryKey {
public:
    explicit RegistryKey(const KvString& valueName);

    // True when a REG_DWORD value was read; out is untouched otherwise.
    bool getDword(uint32_t& out) const;
    // True when a REG_SZ value was read; out is untouched when the value is missing or of another
    // type, and emptied (with false) when it vanished between the size query and the read.
    bool getString(KvString& out) const;

private:
    std::shared_ptr<void> m_key;
    KvString m_name;
};
