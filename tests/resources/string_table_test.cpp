// The resource library loaded the way the module loads it: by file, through the dynamic
// linker, looking strings up through its two exported entry points.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

using LoadStringFn = int (*)(unsigned, wchar_t*, int);
using IsSortedFn = int (*)();

// Each test opens the library afresh, resolves its two C entry points by name and calls them
// through plain function pointers, so a wrong export name shows up in setup and not as a null call
// later. The lookup follows a buffer-and-size contract: it returns the number of characters
// without the terminator, and the tests check that for full, missing, truncated and size-only
// requests.
class StringTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = dlopen(MAPPIX_BIN_DIR "/KvGeoLocationRes.dll", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        load_ = reinterpret_cast<LoadStringFn>(dlsym(handle_, "kvresLoadString"));
        isSorted_ = reinterpret_cast<IsSortedFn>(dlsym(handle_, "kvresTableIsSorted"));
        ASSERT_NE(load_, nullptr);
        ASSERT_NE(isSorted_, nullptr);
    }
    void TearDown() override {
        // Teardown also runs after a failed assertion in setup, when the handle may still be null.
        if (handle_) dlclose(handle_);
    }

    void* handle_ = nullptr;
    LoadStringFn load_ = nullptr;
    IsSortedFn isSorted_ = nullptr;
};

TEST_F(StringTableTest, TableIsSortedWithoutDuplicates) { EXPECT_EQ(isSorted_(), 1); }

TEST_F(StringTableTest, LoadsTextsExactly) {
    struct Case {
        unsigned id;
        const wchar_t* text;
    };
    const Case cases[] = {
        {2427, L"GEOGRAPHICLOCATION"},
        {2428, L"\nSelect a point for the location <%s>: "},
        {2452, L"Geographic Location - Import a .kml or .kmz file "},
        {2465, L"\n** Command not allowed.  You can only capture an image of the map when the map is turned "
               L"on in the current viewport **"},
        {2484, L"No geographic location defined."},
        {2500, L"Unable to determine your current location.\n"},
        {2508, L"No geographic location defined."},
        {2589, L"The Internet connection timed out or the map\nserver is not responding."},
        {2599, L"Authentication Required"},
        {2600, L"The server %s:%d requires a username and password."},
        {2662, L"\n%d of total %d map image(s) updated successfully."},
        {2665, L"-GEOMAPIMAGEUPDATE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The buffer must hold the longest text in the table plus its terminator, or the length
        // check would compare against a truncated copy.
        wchar_t buffer[256];
        const int len = static_cast<int>(std::wcslen(c.text));
        EXPECT_EQ(load_(c.id, buffer, 256), len);
        EXPECT_EQ(std::wstring(buffer), c.text);
        EXPECT_EQ(load_(c.id, nullptr, 0), len);  // size query
    }
}

TEST_F(StringTableTest, MissingIdAnswersZeroAndEmptiesBuffer) {
    // These lie just below the smallest and just above the largest id among the texts checked
    // above, where a search running off either end would show.
    for (unsigned id : {2426u, 2666u}) {
        SCOPED_TRACE(id);
        // The old contents make it visible that a missing id still writes a terminator.
        wchar_t buffer[8] = L"stale";
        EXPECT_EQ(load_(id, buffer, 8), 0);
        EXPECT_EQ(buffer[0], L'\0');
    }
}

TEST_F(StringTableTest, SmallBufferIsTruncatedAndTerminated) {
    wchar_t buffer[6];
    std::wmemset(buffer, L'#', 6);
    // The size counts the terminator, so 5 leaves room for 4 characters, and the return value is
    // what was copied, not the full length.
    EXPECT_EQ(load_(2427, buffer, 5), 4);
    EXPECT_EQ(std::wstring(buffer), L"GEOG");
    EXPECT_EQ(buffer[5], L'#');  // nothing written past the given size

    wchar_t one[1] = {L'#'};
    // A size of 1 has room for the terminator alone.
    EXPECT_EQ(load_(2427, one, 1), 0);
    EXPECT_EQ(one[0], L'\0');
}

}  // namespace
