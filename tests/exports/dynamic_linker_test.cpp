// The host's dynamic linker finds the exports of a real module under the service the module
// registered at init: by their names in its symbol table, or a C++ function by its signature.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "draxel/rx.h"
#include "draxel_testing/host_testing.h"

namespace {

namespace dt = draxel_testing;

void* symbol(const KvString& service, const char* name) { return kvrxDynamicLinker()->getSymbolAddress(service, name); }

TEST(HostDynamicLinker, FindsAModulesExportsUnderItsServiceWhileItIsLoaded) {
    dt::HostOptions options;
    options.moduleFolder = MAPPIX_BIN_DIR;
    dt::HostSession host(options);
    EXPECT_EQ(symbol(L"Mappix", "canDoSnapShotCmd"), nullptr) << "not loaded";

    ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
    void* module = dlopen((std::string(MAPPIX_BIN_DIR) + "/Mappix.pgx").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    const char* const mangled = "_ZN13KvGeoLocation14getLiveMapTypeEPK10KvViewport";
    void* const getLiveMapType = dlsym(module, mangled);
    ASSERT_NE(getLiveMapType, nullptr);
    struct Case {
        const wchar_t* service;
        const char* name;
        void* found;
    };
    const Case cases[] = {
        {L"Mappix", "canDoSnapShotCmd", dlsym(module, "canDoSnapShotCmd")},
        {L"Mappix", mangled, getLiveMapType},
        {L"Mappix", "KvGeoLocation::getLiveMapType(KvViewport const*)", getLiveMapType},
        // A signature must match the export's parameters exactly.
        {L"Mappix", "KvGeoLocation::getLiveMapType(KvViewport*)", nullptr},
        {L"Mappix", "KvGeoLocation::getLiveMapType", nullptr},
        {L"Mappix", "noSuchExport", nullptr},
        // What the libraries it uses define is not the module's.
        {L"Mappix", "curl_easy_init", nullptr},
        {L"Mappix", "kvrxLoadModule", nullptr},
        {L"mappix", "canDoSnapShotCmd", nullptr},
        // The web-services sibling that Mappix's init loads is the host's, not Mappix's.
        {L"QUILLON", "canDoSnapShotCmd", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(symbol(c.service, c.name), c.found) << c.name;
    EXPECT_NE(symbol(L"QUILLON", "KvQuillonGetProxyCredentials"), nullptr) << "what the host publishes stays found";
    dlclose(module);

    ASSERT_TRUE(kvrxUnloadModule(L"Mappix.pgx", false));
    EXPECT_EQ(symbol(L"Mappix", "canDoSnapShotCmd"), nullptr) << "gone with the module";
    EXPECT_EQ(symbol(L"Mappix", "KvGeoLocation::getLiveMapType(KvViewport const*)"), nullptr);
}

}  // namespace
