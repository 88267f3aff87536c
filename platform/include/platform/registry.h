#pragma once
// The system registry, in small: two hives (machine and user) of keys holding typed values.
// Keys are paths of names separated by '\\', matched without regard to letter case like value
// names. Values are kept as raw bytes, as the real registry does; text values (REG_SZ,
// REG_EXPAND_SZ) are UTF-16LE with their terminating zero, so a text of n characters has
// 2 * (n + 1) bytes.
//
// The content comes from text files the host is pointed at and can be edited in memory (tests).
// File format, one entry per line, '#' or ';' starting a comment line:
//
//   [HKEY_LOCAL_MACHINE\Software\Vendor\Product]     (or HKLM, HKEY_CURRENT_USER, HKCU)
//   NetworkTimeout = dword:16000                       (decimal, or 0x hex)
//   GeoHtmlFolder = sz:/usr/share/draxel/geo           (the rest of the line, untrimmed inside)
//   SearchPath = expand_sz:$HOME/maps
//   Blob = binary:00 ff 10
//   Big = qword:1234567890123
//   @ = sz:text of the key's default value
//
// Every operation is thread-safe.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class RegistryHive { kMachine, kUser };

// Value types, with the registry's numbers.
enum : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

// Status codes, with the system's numbers.
enum : long {
    kRegSuccess = 0,
    kRegFileNotFound = 2,
    kRegAccessDenied = 5,
    kRegInvalidHandle = 6,
    kRegInvalidParameter = 87,
    kRegMoreData = 234,
};

// Access rights; only reading is offered to the module.
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_READ = 0x20019;

// An open key; 0 is no key.
using RegistryHandle = uintptr_t;

// Opens an existing key for reading: kRegFileNotFound when the hive has no such key.
long registryOpenKey(RegistryHive hive, const std::wstring& path, uint32_t access, RegistryHandle* out);
long registryCloseKey(RegistryHandle key);
// Like the system's query: with data null only the type and the size (bytes) are answered;
// with a buffer too small for the value, kRegMoreData and the size needed. The key is read as
// it is at the time of the call, so a value set after the key was opened is seen.
long registryQueryValue(RegistryHandle key, const std::wstring& name, uint32_t* type, uint8_t* data,
                        uint32_t* size);

// Editing, for the host's set-up and for tests. Setting a value creates its key.
void registrySetValue(RegistryHive hive, const std::wstring& path, const std::wstring& name, uint32_t type,
                      const std::vector<uint8_t>& bytes);
void registrySetDword(RegistryHive hive, const std::wstring& path, const std::wstring& name, uint32_t value);
void registrySetString(RegistryHive hive, const std::wstring& path, const std::wstring& name,
                       const std::wstring& value, uint32_t type = REG_SZ);
void registryCreateKey(RegistryHive hive, const std::wstring& path);
void registryDeleteValue(RegistryHive hive, const std::wstring& path, const std::wstring& name);
void registryDeleteKey(RegistryHive hive, const std::wstring& path);
// Empties both hives.
void registryClear();
// Runs before every value query, outside the registry's lock (tests use it to change a value
// between two reads of a caller); an empty function removes it.
void registrySetQueryHook(std::function<void()> hook);

// Adds the entries of a registry file (format above) to the hives. False with a message naming
// the file and line for the first line it cannot read; entries before it are kept.
bool registryLoadFile(const std::string& path, std::string* error);
bool registryLoadText(const std::string& text, std::string* error);

// The UTF-16LE bytes of a text value, terminating zero included.
std::vector<uint8_t> registryTextBytes(const std::wstring& text);

}  // namespace platform
