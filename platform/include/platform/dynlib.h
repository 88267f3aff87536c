#pragma once
// Loading shared objects, the way the host and the module open libraries and modules.

#include <string>

namespace platform {

// Opens a shared object (RTLD_NOW | RTLD_LOCAL); null on failure, with the reason kept as
// the thread's last library error.
void* loadLibrary(const std::string& path);
void freeLibrary(void* handle);
void* findSymbol(void* handle, const char* name);
// Text of the last failure of loadLibrary or findSymbol on this thread.
std::string lastLibraryError();
// Folder of the shared object that holds the given address (for finding files next to it).
std::string folderOfAddress(const void* address);

}  // namespace platform
