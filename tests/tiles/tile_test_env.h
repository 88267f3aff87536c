#pragma once
// The common ground of the tile engine's tests: a started host with the credential store
// loaded, the module's strings, a registry with the test authority as the trusted one, a
// fresh proxy cache, no proxy in the environment and no scripted prompt answers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "draxel/host_app.h"
#include "draxel/rx.h"
#include "draxel_testing/host_testing.h"
#include "support/https_server.h"
#include "platform/credentials_prompt.h"
#include "platform/dynlib.h"
#include "platform/registry.h"
#include "tiles/proxy_cache.h"
#include "util/module_strings.h"
#include "util/utf8.h"

namespace tiletest {

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

inline void setSetting(const std::wstring& name, const std::wstring& value) {
    platform::registrySetString(platform::RegistryHive::kMachine, kvHostProductRegistryKey(), name, value);
}
inline void setSetting(const std::wstring& name, uint32_t value) {
    platform::registrySetDword(platform::RegistryHive::kMachine, kvHostProductRegistryKey(), name, value);
}

class TileTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy"})
            ::unsetenv(name);
        static void* resources = platform::loadLibrary(std::string(MAPPIX_BIN_DIR) + "/KvGeoLocationRes.dll");
        ASSERT_NE(resources, nullptr) << platform::lastLibraryError();
        mappix::setModuleResourceHandle(resources);
        ASSERT_TRUE(kvrxLoadModule(L"KvQuillon.pgx", false));
        platform::registryClear();
        setSetting(L"CertificateAuthorityBundle", fromUtf8(testsupport::testAuthorityPemPath()));
        KvGeoProxyCache::create();
        platform::clearCredentialsPrompts();
        platform::setCredentialsPromptHandler({});
    }
    void TearDown() override {
        KvGeoProxyCache::destroy();
        platform::registryClear();
        platform::clearCredentialsPrompts();
        platform::setCredentialsPromptHandler({});
    }

    draxel_testing::HostSession m_host;
};

inline platform::CredentialsAnswer typed(const std::wstring& user, const std::wstring& password) {
    return {true, user, password, false};
}
inline platform::CredentialsAnswer cancelled() { return {}; }

}  // namespace tiletest
