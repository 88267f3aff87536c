#include "support/module_resources.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dynlib.h"
#include "util/module_strings.h"

namespace mappix_test {

bool useModuleResources() {
    static void* resources = platform::loadLibrary(std::string(MAPPIX_BIN_DIR) + "/KvGeoLocationRes.dll");
    EXPECT_NE(resources, nullptr) << platform::lastLibraryError();
    mappix::setModuleResourceHandle(resources);
    return resources != nullptr;
}

}  // namespace mappix_test
