#include "support/module_resources.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dynlib.h"
#include "util/module/module_strings.h"

namespace mappix_test {

void* moduleResourceLibrary() {
    // A failed load is kept too: later calls get null without another try.
    static void* resources = platform::loadLibrary(std::string(MAPPIX_BIN_DIR) + "/KvGeoLocationRes.dll");
    return resources;
}

bool useModuleResources() {
    void* resources = moduleResourceLibrary();
    EXPECT_NE(resources, nullptr) << platform::lastLibraryError();
    mappix::setModuleResourceHandle(resources);
    return resources != nullptr;
}

}  // namespace mappix_test
