#pragma once
// Loading shared objects, the way the host and the module open libraries and modules.

#include <string>
#include <vector>

namespace platform {

// Opens a shared object (RTLD_NOW | RTLD_LOCAL); null on failure, with the reason kept as
// the thread's last library error.
void* loadLibrary(const std::string& path);
void freeLibrary(void* handle);
void* findSymbol(void* handle, const char* name);
// The same, for a symbol the shared object defines itself, not one of the libraries it
// depends on.
void* findOwnSymbol(void* handle, const char* name);
// Text of the last failure of loadLibrary or findSymbol on this thread.
std::string lastLibraryError();
// Names of the functions and data a loaded shared object defines and exports, as its dynamic
// symbol table holds them (C++ names mangled); empty when its file cannot be read.
std::vector<std::string> exportedSymbols(void* handle);
// Folder of the shared object that holds the given address (for finding files next to it).
std::string folderOfAddress(const void* address);

}  // namespace platform
