#pragma once
// A host with the module's resource library and provider registry, the map dialog, and the
// settings its page needs; for the dialog's and the bridge's tests.

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <functional>
#include <memory>
#include <string>

#include "dialog/map_dialog.h"
#include "draxel/host_app.h"
#include "draxel/run_loop.h"
#include "draxel_testing/browser_testing.h"
#include "draxel_testing/host_testing.h"
#include "platform/dynlib.h"
#include "platform/registry.h"
#include "tiles/providers/map_provider_registry.h"
#include "util/module/module_strings.h"

namespace mappix_test {

class MapDialogEnv : public ::testing::Test {
protected:
    void SetUp() override {
        platform::registryClear();
        draxel_testing::startHost();
        static void* resources = platform::loadLibrary(std::string(MAPPIX_BIN_DIR) + "/KvGeoLocationRes.dll");
        ASSERT_NE(resources, nullptr);
        mappix::setModuleResourceHandle(resources);
        KvGeoMapProviderRegistry::create();
    }
    void TearDown() override {
        deleteMapDialog();
        KvGeoMapProviderRegistry::destroy();
        draxel_testing::stopHost();
        platform::registryClear();
        mappix::setModuleResourceHandle(nullptr);
    }

    static void setSetting(const wchar_t* name, const std::wstring& value) {
        platform::registrySetString(platform::RegistryHive::kMachine, kvHostProductRegistryKey(), name, value);
    }
    static void setDword(const wchar_t* name, uint32_t value) {
        platform::registrySetDword(platform::RegistryHive::kMachine, kvHostProductRegistryKey(), name, value);
    }

    KvGeoLocationMapDlg& dialog() { return *KvGeoLocationMapDlg::instance(); }

    // Runs the dialog; the step runs inside its loop once the loop waits.
    int runWith(std::function<void()> step) {
        kvedExecuteOnMainThread(morvane::draxel::base::threading::RunLoopTask::fromFunction(std::move(step)), false);
        return dialog().run();
    }
    // Posts a message to the dialog's window from inside its loop.
    int runPosting(UINT message, WPARAM wParam = 0) {
        return runWith([this, message, wParam] { PostMessageW(dialog().GetSafeHwnd(), message, wParam, 0); });
    }
};

struct JsonDelete {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDelete>;

inline Json parse(const std::string& text) { return Json(cJSON_Parse(text.c_str())); }

}  // namespace mappix_test
