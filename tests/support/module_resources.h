#pragma once
// The module's resource library for tests that link the module's code: loaded once per
// process and made the module's resource handle, as init does.

namespace mappix_test {

// False (with a test failure) when the library cannot be loaded.
bool useModuleResources();
// The library itself (loaded on first use, kept for the process); null when it cannot be.
void* moduleResourceLibrary();

}  // namespace mappix_test
