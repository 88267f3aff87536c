#include "platform/dynlib.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace platform {

namespace {
thread_local std::string t_lastError;
}

void* loadLibrary(const std::string& path) {
    dlerror();
    // DRAXEL_KEEP_LIBRARIES keeps unloaded libraries mapped, so leak reports can name them.
    static const int extra = std::getenv("DRAXEL_KEEP_LIBRARIES") ? RTLD_NODELETE : 0;
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | extra);
    if (!h) {
        const char* e = dlerror();
        t_lastError = e ? e : "unknown error";
    }
    return h;
}

void freeLibrary(void* handle) {
    if (handle) dlclose(handle);
}

void* findSymbol(void* handle, const char* name) {
    if (!handle) return nullptr;
    dlerror();
    void* p = dlsym(handle, name);
    if (!p) {
        const char* e = dlerror();
        t_lastError = e ? e : "symbol not found";
    }
    return p;
}

std::string lastLibraryError() { return t_lastError; }

std::string folderOfAddress(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace platform
