#pragma once
// The tile engine's common ground (tests/support) plus what the requests and providers need:
// a started host with the credential store loaded, the module's strings, a fresh proxy cache
// and no scripted prompt answers.

#include <gtest/gtest.h>

#include <string>

#include "draxel/rx.h"
#include "draxel_testing/host_testing.h"
#include "support/tile_pipeline_env.h"
#include "platform/credentials_prompt.h"
#include "platform/dynlib.h"
#include "tiles/net/proxy_cache.h"
#include "util/module/module_strings.h"

namespace tiletest {

using tilepipeline::ScopedEnv;
using tilepipeline::setSetting;

class TileTest : public tilepipeline::TileEngineTest {
protected:
    void SetUp() override {
        tilepipeline::TileEngineTest::SetUp();
        if (HasFatalFailure()) return;
        static void* resources = platform::loadLibrary(std::string(MAPPIX_BIN_DIR) + "/KvGeoLocationRes.dll");
        ASSERT_NE(resources, nullptr) << platform::lastLibraryError();
        mappix::setModuleResourceHandle(resources);
        ASSERT_TRUE(kvrxLoadModule(L"KvQuillon.pgx", false));
        KvGeoProxyCache::create();
        platform::clearCredentialsPrompts();
        platform::setCredentialsPromptHandler({});
    }
    void TearDown() override {
        KvGeoProxyCache::destroy();
        platform::clearCredentialsPrompts();
        platform::setCredentialsPromptHandler({});
        tilepipeline::TileEngineTest::TearDown();
    }

    draxel_testing::HostSession m_host;
};

inline platform::CredentialsAnswer typed(const std::wstring& user, const std::wstring& password) {
    return {true, user, password, false};
}
inline platform::CredentialsAnswer cancelled() { return {}; }

}  // namespace tiletest
