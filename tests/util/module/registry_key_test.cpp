// Registry values under the host's product key, the registry file format, UTF-8 conversion.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "draxel/host_app.h"
#include "platform/registry.h"
#include "util/module/registry_key.h"
#include "util/text/utf8.h"

using namespace platform;

namespace {

// Runs the registry from storage to typed reads. Values go in through the platform's registry
// functions or a loaded text file, and RegistryKey reads them back by name under the host's
// product key. The store is shared by the whole process, so this fixture empties it before and
// after a test. The last test covers the UTF-8 conversions on their own and needs no registry.
struct RegistryTest : ::testing::Test {
    const KvString product = kvHostProductRegistryKey();
    void SetUp() override { registryClear(); }
    void TearDown() override { registryClear(); }
};

TEST_F(RegistryTest, MachineHiveFirstUserHiveOnlyWhenTheKeyIsMissing) {
    uint32_t v = 7;
    // A failed read leaves the output alone, so a caller can preset its default and ignore the
    // result.
    EXPECT_FALSE(RegistryKey(L"NetworkTimeout").getDword(v));  // no key anywhere
    EXPECT_EQ(v, 7u);

    registrySetDword(RegistryHive::kUser, product, L"NetworkTimeout", 500);
    EXPECT_TRUE(RegistryKey(L"NetworkTimeout").getDword(v));
    EXPECT_EQ(v, 500u);

    // Once the machine hive has the key, the user hive is not consulted, even for values the
    // machine key lacks.
    registryCreateKey(RegistryHive::kMachine, product);
    v = 16000;
    // The user hive still holds 500 here; getting neither it nor a success shows that the hive is
    // chosen by the key and not by the value.
    EXPECT_FALSE(RegistryKey(L"NetworkTimeout").getDword(v));
    EXPECT_EQ(v, 16000u);
    registrySetDword(RegistryHive::kMachine, product, L"networktimeout", 900);  // names ignore case
    EXPECT_TRUE(RegistryKey(L"NetworkTimeout").getDword(v));
    EXPECT_EQ(v, 900u);
}

TEST_F(RegistryTest, TypesMustMatch) {
    registrySetString(RegistryHive::kMachine, product, L"NetworkTimeout", L"500");
    // REG_EXPAND_SZ is a type of its own, so getString refuses it although the data is text.
    registrySetString(RegistryHive::kMachine, product, L"GeoHtmlFolder", L"/srv/geo", REG_EXPAND_SZ);
    registrySetString(RegistryHive::kMachine, product, L"Name", L"gr\u00fc\U0001F30D");
    uint32_t v = 16000;
    EXPECT_FALSE(RegistryKey(L"NetworkTimeout").getDword(v));
    EXPECT_EQ(v, 16000u);
    KvString s = L"preset";
    EXPECT_FALSE(RegistryKey(L"GeoHtmlFolder").getString(s));
    EXPECT_EQ(s, L"preset");
    EXPECT_TRUE(RegistryKey(L"Name").getString(s));
    EXPECT_EQ(s, L"gr\u00fc\U0001F30D");
    registrySetString(RegistryHive::kMachine, product, L"Empty", L"");
    // A value that exists but is empty counts as success and overwrites the output, unlike a
    // missing one.
    EXPECT_TRUE(RegistryKey(L"Empty").getString(s));
    EXPECT_EQ(s, L"");
}

TEST_F(RegistryTest, ReadsSeeTheValueAsItIsNow) {
    registrySetString(RegistryHive::kMachine, product, L"Folder", L"/a/b");
    RegistryKey key(L"Folder");
    KvString s = L"x";
    EXPECT_TRUE(key.getString(s));
    EXPECT_EQ(s, L"/a/b");
    // Copies share the open key; a value deleted after opening is simply missing.
    RegistryKey copy = key;
    registryDeleteValue(RegistryHive::kMachine, product, L"Folder");
    s = L"kept";
    EXPECT_FALSE(copy.getString(s));
    EXPECT_EQ(s, L"kept");
    // A value that grows between the size query and the read cannot be read whole.
    registrySetString(RegistryHive::kMachine, product, L"Grows", L"ab");
    uint32_t type = 0, size = 0;
    RegistryHandle h = 0;
    ASSERT_EQ(registryOpenKey(RegistryHive::kMachine, product, KEY_READ, &h), kRegSuccess);
    ASSERT_EQ(registryQueryValue(h, L"Grows", &type, nullptr, &size), kRegSuccess);
    // Two characters and the terminator, stored as two-byte units: 3 * 2 = 6 bytes, whatever the
    // size of wchar_t.
    EXPECT_EQ(size, 6u);
    uint8_t small[2];
    size = sizeof small;
    // The buffer holds 2 of the 6 bytes. The call fails and still reports the full size, which
    // tells a caller how much to allocate.
    EXPECT_EQ(registryQueryValue(h, L"Grows", &type, small, &size), kRegMoreData);
    EXPECT_EQ(size, 6u);
    registryCloseKey(h);
}

TEST_F(RegistryTest, StringThatChangesBetweenTheTwoReadsIsAFailure) {
    registrySetString(RegistryHive::kMachine, product, L"Folder", L"/a");
    int queries = 0;
    // Between the size query and the read the value grows past the buffer sized for it.
    registrySetQueryHook([&] {
        // The first query asks for the size, the second reads. "/a" needs 6 bytes, while the
        // longer path needs 20 * 2 = 40 and no longer fits.
        if (++queries == 2) registrySetString(RegistryHive::kMachine, product, L"Folder", L"/a/much/longer/path");
    });
    KvString s = L"preset";
    EXPECT_FALSE(RegistryKey(L"Folder").getString(s));
    // The preset is lost here: once the size query has succeeded, a failing read leaves an empty
    // string, whereas a missing value leaves the output untouched.
    EXPECT_EQ(s, L"");
    // The hook captures local variables by reference, so it has to be gone before the test
    // returns.
    registrySetQueryHook({});
    EXPECT_TRUE(RegistryKey(L"Folder").getString(s));
    EXPECT_EQ(s, L"/a/much/longer/path");
}

TEST_F(RegistryTest, FileFormat) {
    char path[] = "/tmp/mappix-registry-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp is used for its unique name. Its descriptor is closed because the stream below opens
    // the file again by path.
    close(fd);
    {
        std::ofstream f(path);
        // Hive names are accepted in the long and the short form, and numbers in hexadecimal
        // (0x1F4 is 500) or decimal up to 4294967295, the largest 32-bit value. Text after "sz:"
        // is kept as it stands, with further colons and leading spaces.
        f << "# settings\n[HKEY_LOCAL_MACHINE\\" << toUtf8(product) << "]\n"
          << "NetworkTimeout = dword:0x1F4\n"
          << "ImageryMetadataHost = sz:127.0.0.1:8443\n"
          << "Spaced Name = sz: keeps its inner  spaces\n"
          << "Blob = binary:00 ff 10\n"
          << "[HKCU\\Software\\Other]\n"
          << "N = dword:4294967295\n";
    }
    std::string error;
    ASSERT_TRUE(registryLoadFile(path, &error)) << error;
    uint32_t v = 0;
    EXPECT_TRUE(RegistryKey(L"NetworkTimeout").getDword(v));
    EXPECT_EQ(v, 500u);
    KvString s;
    EXPECT_TRUE(RegistryKey(L"ImageryMetadataHost").getString(s));
    EXPECT_EQ(s, L"127.0.0.1:8443");
    EXPECT_TRUE(RegistryKey(L"Spaced Name").getString(s));
    EXPECT_EQ(s, L" keeps its inner  spaces");
    std::remove(path);

    struct Bad {
        const char* text;
        const char* why;
    } bad[] = {
        {"N = dword:1\n", "before any [key]"},
        {"[HKEY_NOWHERE\\A]\n", "unknown hive"},
        {"[HKLM\\A]\nN = dword:4294967296\n", "not a 32-bit number"},
        {"[HKLM\\A]\nN = dword:-1\n", "not a 32-bit number"},
        {"[HKLM\\A]\nN = float:1\n", "unknown value type"},
        {"[HKLM\\A]\nN 1\n", "expected"},
    };
    // The numbers tried lie just outside the range on either side: 4294967296 is one too many and
    // -1 one too few. The message is matched by a fragment, so its other wording may change.
    for (const auto& b : bad) {
        EXPECT_FALSE(registryLoadText(b.text, &error)) << b.text;
        EXPECT_NE(error.find(b.why), std::string::npos) << error;
    }
    EXPECT_FALSE(registryLoadFile("/nonexistent/registry.txt", &error));
}

TEST(Utf8, RoundTripsAndTerminates) {
    std::vector<char> narrow = {'x'};
    wideToUtf8(nullptr, narrow);
    EXPECT_EQ(narrow, std::vector<char>{'x'});  // absent input: untouched
    wideToUtf8(L"", narrow);
    // Empty input is different from absent input: it yields a vector with just the terminator, so
    // data() is always a valid C string after a conversion.
    EXPECT_EQ(narrow, std::vector<char>{'\0'});
    wideToUtf8(L"a\u00e9\u20ac\U0001F30D", narrow);
    // The four characters take 1, 2, 3 and 4 bytes, so every length of UTF-8 sequence is covered.
    EXPECT_EQ(std::string(narrow.data()), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\x8D");
    EXPECT_EQ(narrow.back(), '\0');

    std::vector<wchar_t> wide;
    utf8ToWide("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\x8D", wide);
    EXPECT_EQ(KvString(wide.data()), L"a\u00e9\u20ac\U0001F30D");
    EXPECT_EQ(wide.back(), L'\0');
    // Malformed bytes follow the platform's rule (its test holds the cases): one U+FFFD each.
    utf8ToWide("\x80z\xE2\x82", wide);
    // The stray 0x80 gives one replacement and the cut-off pair E2 82 gives two, one for each
    // byte, while the z between them survives.
    EXPECT_EQ(KvString(wide.data()), L"\uFFFDz\uFFFD\uFFFD");
    EXPECT_EQ(::fromUtf8(std::string("\xC0\xAF")), L"\uFFFD\uFFFD");
    // The string forms read up to the first zero, as the vector forms do.
    EXPECT_EQ(::fromUtf8(std::string("a\0b", 3)), L"a");
    // The length of 3 is passed explicitly, so the string really holds the zero and the b that the
    // conversion then leaves out.
    EXPECT_EQ(::toUtf8(KvString(L"a\0b", 3)), "a");
}

}  // namespace
