/*
 * Keeps a registry in the memory of the process: two hives of keys, each key a map of named values
 * held as bytes. The setters and the text loader fill it through createLocked; readers open a key
 * for a handle, query values through the handle and close it. A handle stands for a hive and a
 * normalised path, not for a pointer to the key, so a key may go while handles to it stay open.
 * Paths and value names are lowered before they are stored or looked up. One mutex guards the
 * shared state.
 */
#include "platform/registry.h"
#include "platform/utf8.h"

#include <cctype>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace platform {
namespace {

constexpr long kRegKeyDeleted = 1018;

struct Value {
    uint32_t type = REG_NONE;
    std::vector<uint8_t> bytes;
};

struct Key {
    std::map<std::wstring, Value> values;  // by lower-case name
};

struct OpenKey {
    RegistryHive hive;
    std::wstring path;  // normalised
};

struct Registry {
    std::mutex lock;
    // Index 0 is the machine hive, index 1 the user hive (see hiveOf). The maps are flat: only the
    // path text ties a key to its parent.
    std::map<std::wstring, Key> hives[2];  // by normalised path
    std::map<RegistryHandle, OpenKey> open;
    // Counts up with each open, and a closed handle's number is not put back, so a stale handle is
    // not taken for a newer one. 0 is what a failed open leaves in *out.
    RegistryHandle nextHandle = 0x100;
    std::function<void()> queryHook;
};

Registry& registry() {
    static Registry* r = new Registry;  // lives to the end of the process, for late closes
    return *r;
}

std::map<std::wstring, Key>& hiveOf(Registry& r, RegistryHive hive) {
    return r.hives[hive == RegistryHive::kMachine ? 0 : 1];
}

std::wstring lower(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return s;
}

// Lower case, single separators, no separator at either end.
std::wstring normalise(const std::wstring& path) {
    std::wstring out;
    for (wchar_t c : path) {
        if (c == L'\\' && (out.empty() || out.back() == L'\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == L'\\') out.pop_back();
    return lower(out);
}

// The caller holds the lock, also while it uses the returned reference. Each ancestor is entered
// as a key of its own, so it can be opened too: a\b\c enters a, a\b and then a\b\c. Keys that
// exist keep their values.
Key& createLocked(Registry& r, RegistryHive hive, const std::wstring& normalised) {
    auto& h = hiveOf(r, hive);
    for (size_t pos = normalised.find(L'\\'); pos != std::wstring::npos; pos = normalised.find(L'\\', pos + 1))
        h[normalised.substr(0, pos)];
    return h[normalised];
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool parseUnsigned(const std::string& text, uint64_t max, uint64_t& out) {
    if (text.empty()) return false;
    try {
        size_t used = 0;
        // Base 0 reads 0x as hexadecimal and a leading 0 as octal, so 010 is 8. stoull stops at
        // the first character it cannot use, hence the test of used (12x is refused), and it
        // accepts a minus sign by wrapping the value, hence the test for '-'. Without digits or on
        // overflow it throws, which also ends in false.
        unsigned long long v = std::stoull(text, &used, 0);
        if (used != text.size() || v > max || text[0] == '-') return false;
        out = v;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

std::vector<uint8_t> registryTextBytes(const std::wstring& text) {
    std::vector<uint8_t> out;
    // Low byte first, with the terminating zero unit stored as part of the value: "A" gives 41 00
    // 00 00.
    for (char16_t unit : toUtf16(text) + u'\0') {
        out.push_back(static_cast<uint8_t>(unit & 0xFF));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return out;
}

long registryOpenKey(RegistryHive hive, const std::wstring& path, uint32_t access, RegistryHandle* out) {
    if (!out) return kRegInvalidParameter;
    *out = 0;
    if ((access & ~KEY_READ) != 0) return kRegAccessDenied;  // the module only reads
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::wstring key = normalise(path);
    // count looks without inserting; operator[] would create the very key that is asked for.
    if (!hiveOf(r, hive).count(key)) return kRegFileNotFound;
    RegistryHandle h = r.nextHandle++;
    r.open[h] = {hive, key};
    *out = h;
    return kRegSuccess;
}

long registryCloseKey(RegistryHandle key) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // erase tells whether the handle was open, so closing it a second time answers
    // kRegInvalidHandle.
    return r.open.erase(key) ? kRegSuccess : kRegInvalidHandle;
}

// With data null, only the needed size is reported. With a buffer that is too small nothing is
// copied, *size becomes the needed size and the answer is kRegMoreData: a 4-byte value asked for
// with *size 2 leaves *size at 4, and the caller can ask again. The type is set in these cases
// too.
long registryQueryValue(RegistryHandle key, const std::wstring& name, uint32_t* type, uint8_t* data,
                        uint32_t* size) {
    Registry& r = registry();
    // The hook is copied under the lock but run without it, so it may call the registry functions
    // itself, for example to change a value between two queries; the mutex is not recursive and
    // would deadlock.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        hook = r.queryHook;
    }
    if (hook) hook();
    std::lock_guard<std::mutex> guard(r.lock);
    // Looked up after the hook has run, so the query sees what the hook changed.
    auto open = r.open.find(key);
    if (open == r.open.end()) return kRegInvalidHandle;
    auto& h = hiveOf(r, open->second.hive);
    auto k = h.find(open->second.path);
    // The handle is still open but its path finds no key. Creating the key again makes the same
    // handle work again.
    if (k == h.end()) return kRegKeyDeleted;
    auto v = k->second.values.find(lower(name));
    if (v == k->second.values.end()) return kRegFileNotFound;
    if (data && !size) return kRegInvalidParameter;
    if (type) *type = v->second.type;
    const uint32_t needed = static_cast<uint32_t>(v->second.bytes.size());
    if (!size) return kRegSuccess;
    if (!data) {
        *size = needed;
        return kRegSuccess;
    }
    if (*size < needed) {
        *size = needed;
        return kRegMoreData;
    }
    if (needed) std::memcpy(data, v->second.bytes.data(), needed);
    *size = needed;
    return kRegSuccess;
}

void registrySetValue(RegistryHive hive, const std::wstring& path, const std::wstring& name, uint32_t type,
                      const std::vector<uint8_t>& bytes) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // A value of the same name is replaced, type and bytes together.
    createLocked(r, hive, normalise(path)).values[lower(name)] = {type, bytes};
}

void registrySetDword(RegistryHive hive, const std::wstring& path, const std::wstring& name, uint32_t value) {
    std::vector<uint8_t> bytes(4);
    // Low byte first whatever the order of the machine: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    registrySetValue(hive, path, name, REG_DWORD, bytes);
}

void registrySetString(RegistryHive hive, const std::wstring& path, const std::wstring& name,
                       const std::wstring& value, uint32_t type) {
    registrySetValue(hive, path, name, type, registryTextBytes(value));
}

void registryCreateKey(RegistryHive hive, const std::wstring& path) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    createLocked(r, hive, normalise(path));
}

void registryDeleteValue(RegistryHive hive, const std::wstring& path, const std::wstring& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto& h = hiveOf(r, hive);
    auto k = h.find(normalise(path));
    if (k != h.end()) k->second.values.erase(lower(name));
}

void registryDeleteKey(RegistryHive hive, const std::wstring& path) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto& h = hiveOf(r, hive);
    const std::wstring key = normalise(path);
    for (auto it = h.begin(); it != h.end();) {
        // The separator after the prefix must match as well, so deleting a\b takes a\b\c along but
        // leaves a\bc.
        const bool below = it->first.size() > key.size() && it->first.compare(0, key.size(), key) == 0 &&
                           it->first[key.size()] == L'\\';
        if (it->first == key || below)
            it = h.erase(it);
        else
            ++it;
    }
}

void registryClear() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Open handles, the handle counter and the query hook stay as they are; a query through an old
    // handle then answers kRegKeyDeleted.
    r.hives[0].clear();
    r.hives[1].clear();
}

void registrySetQueryHook(std::function<void()> hook) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.queryHook = std::move(hook);
}

// Entries are applied line by line, each under its own lock. A failure stops at the line it names,
// and what the earlier lines set stays in place.
bool registryLoadText(const std::string& text, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool haveKey = false;
    RegistryHive hive = RegistryHive::kMachine;
    std::wstring path;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        if (t[0] == '[') {
            if (t.back() != ']') return fail("a key line ends with ']'");
            std::string full = t.substr(1, t.size() - 2);
            size_t sep = full.find('\\');
            // Without a separator sep is npos and substr takes the whole text, so a line may name
            // a hive alone; path is then empty.
            std::string root = full.substr(0, sep);
            for (auto& c : root) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (root == "HKEY_LOCAL_MACHINE" || root == "HKLM")
                hive = RegistryHive::kMachine;
            else if (root == "HKEY_CURRENT_USER" || root == "HKCU")
                hive = RegistryHive::kUser;
            else
                return fail("unknown hive '" + root + "'");
            path = sep == std::string::npos ? std::wstring() : fromUtf8(full.substr(sep + 1));
            registryCreateKey(hive, path);
            haveKey = true;
            continue;
        }
        if (!haveKey) return fail("a value before any [key] line");
        // The first '=' ends the name, so a value may contain more of them but a name cannot.
        size_t eq = t.find('=');
        if (eq == std::string::npos) return fail("expected 'name = type:value'");
        std::string name = trim(t.substr(0, eq));
        if (name == "@") name.clear();
        std::string rest = trim(t.substr(eq + 1));
        size_t colon = rest.find(':');
        if (colon == std::string::npos) return fail("expected 'type:value' after '='");
        std::string type = rest.substr(0, colon);
        // Split at the first colon, so text may hold further ones. For sz and expand_sz, blanks
        // right after the colon belong to the value; those at the end of the line were already
        // cut.
        std::string value = rest.substr(colon + 1);
        const std::wstring wname = fromUtf8(name);
        if (type == "dword") {
            uint64_t v;
            if (!parseUnsigned(trim(value), UINT32_MAX, v)) return fail("not a 32-bit number: " + value);
            registrySetDword(hive, path, wname, static_cast<uint32_t>(v));
        } else if (type == "qword") {
            uint64_t v;
            if (!parseUnsigned(trim(value), UINT64_MAX, v)) return fail("not a 64-bit number: " + value);
            std::vector<uint8_t> bytes(8);
            for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
            registrySetValue(hive, path, wname, REG_QWORD, bytes);
        } else if (type == "sz" || type == "expand_sz") {
            registrySetString(hive, path, wname, fromUtf8(value), type == "sz" ? REG_SZ : REG_EXPAND_SZ);
        } else if (type == "binary") {
            std::vector<uint8_t> bytes;
            std::istringstream hex(value);
            std::string byte;
            while (hex >> byte) {
                uint64_t v;
                // The digits get a 0x prefix so that base 0 reads them as hexadecimal: 10 becomes
                // 16. One digit is enough, and more than two are refused.
                if (byte.size() > 2 || !parseUnsigned("0x" + byte, 0xFF, v)) return fail("not a hex byte: " + byte);
                bytes.push_back(static_cast<uint8_t>(v));
            }
            registrySetValue(hive, path, wname, REG_BINARY, bytes);
        } else {
            return fail("unknown value type '" + type + "'");
        }
    }
    return true;
}

bool registryLoadFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot be read";
        return false;
    }
    std::stringstream text;
    // An empty file inserts nothing and sets the fail state of text, which is not looked at; the
    // file loads as no entries.
    text << in.rdbuf();
    std::string why;
    if (!registryLoadText(text.str(), &why)) {
        if (error) *error = path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace platform
