// The module's exported entry points: process attach and detach of the module file, and the
// host's application messages.

#include "app/mappix_app.h"
#include "util/module/export.h"

extern "C" MAPPIX_EXPORT int kvrxModuleMain(void* instance, unsigned reason, void* reserved) {
    switch (reason) {
        case 1:
            return MappixPgxApp::instance().processAttach(instance, reserved) ? 1 : 0;
        case 0:
            return MappixPgxApp::instance().processDetach(instance, reserved) ? 1 : 0;
        default:
            return 1;
    }
}

extern "C" MAPPIX_EXPORT int kvrxEntryPoint(int msg, void* appId) {
    return MappixPgxApp::instance().dispatch(msg, appId);
}
