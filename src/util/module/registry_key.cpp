/*
 * Reads one named value from the host's product key. The constructor opens the key once and keeps
 * it in a shared pointer whose deleter closes it. Both readers first ask for type and size, then
 * read the data and check again, since the value can change between the two calls.
 */
#include "util/module/registry_key.h"

#include <vector>

#include "draxel/host_app.h"
#include "platform/registry.h"
#include "platform/utf8.h"

namespace {

std::shared_ptr<void> openProductKey() {
    const KvString path = kvHostProductRegistryKey();
    platform::RegistryHandle handle = 0;
    long status = platform::registryOpenKey(platform::RegistryHive::kMachine, path, platform::KEY_READ, &handle);
    // Any other failure, such as denied access, does not fall through to the user hive.
    if (status == platform::kRegFileNotFound)
        status = platform::registryOpenKey(platform::RegistryHive::kUser, path, platform::KEY_READ, &handle);
    if (status != platform::kRegSuccess || !handle) return {};
    return std::shared_ptr<void>(reinterpret_cast<void*>(handle), [](void* key) {
        platform::registryCloseKey(reinterpret_cast<platform::RegistryHandle>(key));
    });
}

platform::RegistryHandle handleOf(const std::shared_ptr<void>& key) {
    return reinterpret_cast<platform::RegistryHandle>(key.get());
}

}  // namespace

RegistryKey::RegistryKey(const KvString& valueName) : m_key(openProductKey()), m_name(valueName) {}

bool RegistryKey::getDword(uint32_t& out) const {
    if (!m_key) return false;
    uint32_t type = 0, size = 0;
    if (platform::registryQueryValue(handleOf(m_key), m_name, &type, nullptr, &size) != platform::kRegSuccess)
        return false;
    if (type != platform::REG_DWORD || size != 4) return false;
    uint8_t bytes[4];
    size = sizeof bytes;
    if (platform::registryQueryValue(handleOf(m_key), m_name, &type, bytes, &size) != platform::kRegSuccess ||
        type != platform::REG_DWORD || size != 4)
        return false;
    // The bytes are stored lowest first: 10 27 00 00 in hex gives 0x2710, or 10000.
    out = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool RegistryKey::getString(KvString& out) const {
    if (!m_key) return false;
    uint32_t type = 0, size = 0;
    if (platform::registryQueryValue(handleOf(m_key), m_name, &type, nullptr, &size) != platform::kRegSuccess)
        return false;
    if (type != platform::REG_SZ) return false;
    // size / 2 UTF-16 units, and one more so a value stored without its zero is still ended.
    std::vector<char16_t> units(size / 2 + 1, u'\0');
    // Offers all but the last unit, which stays reserved for the closing zero.
    uint32_t bytes = static_cast<uint32_t>((units.size() - 1) * sizeof(char16_t));
    if (platform::registryQueryValue(handleOf(m_key), m_name, &type, reinterpret_cast<uint8_t*>(units.data()),
                                     &bytes) != platform::kRegSuccess ||
        type != platform::REG_SZ) {
        // The value changed under us: report the failure rather than an empty "success".
        out.clear();
        return false;
    }
    // Uses the size actually read. "ab" stored without a zero has 4 bytes: 2 units plus one, and
    // the last is set to zero.
    units.resize(bytes / 2 + 1);
    units.back() = u'\0';
    // Registry text is UTF-16, read up to its first zero.
    out = platform::fromUtf16(std::u16string_view(units.data()));
    return true;
}
