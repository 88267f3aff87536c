// The resource library: the module's string table, looked up by id the way the host's
// string loader expects (copy into the caller's buffer, answer the length, 0 when missing).

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace {

struct StringEntry {
    unsigned id;
    const wchar_t* text;
};

#define KV_STRING(id, text) {id, text},
constexpr StringEntry kStrings[] = {
#include "string_table.inc"
};
#undef KV_STRING

const StringEntry* findString(unsigned id) {
    const auto* end = std::end(kStrings);
    const auto* it = std::lower_bound(std::begin(kStrings), end, id,
                                      [](const StringEntry& e, unsigned v) { return e.id < v; });
    return it != end && it->id == id ? it : nullptr;
}

}  // namespace

// Copies the string with the id into buffer (at most size - 1 characters and a terminating
// zero) and answers the number of characters copied; 0 when the id is missing. With size 0
// it answers the string's full length without copying.
extern "C" __attribute__((visibility("default"))) int kvresLoadString(unsigned id, wchar_t* buffer, int size) {
    const StringEntry* e = findString(id);
    if (!e) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    int len = static_cast<int>(std::wcslen(e->text));
    if (!buffer || size <= 0) return len;
    int n = std::min(len, size - 1);
    std::wmemcpy(buffer, e->text, n);
    buffer[n] = 0;
    return n;
}

// Answers whether the table is sorted by id with no duplicates; the lookup relies on it.
extern "C" __attribute__((visibility("default"))) int kvresTableIsSorted() {
    return std::adjacent_find(std::begin(kStrings), std::end(kStrings),
                              [](const StringEntry& a, const StringEntry& b) { return a.id >= b.id; }) ==
           std::end(kStrings);
}
