/*
 * Loads texts by id, with the module's resource handle swapped in for each load and the former one
 * restored by the scope's destructor.
 */
#include "util/module/module_strings.h"

#include "draxel/editor.h"
#include "draxel/rx.h"

namespace {
void* g_moduleResources = nullptr;
}

void mappix::setModuleResourceHandle(void* handle) { g_moduleResources = handle; }
void* mappix::moduleResourceHandle() { return g_moduleResources; }

mappix::ModuleResourceScope::ModuleResourceScope() : m_previous(kvrxGetResourceHandle()) {
    kvrxSetResourceHandle(g_moduleResources);
}

mappix::ModuleResourceScope::~ModuleResourceScope() { kvrxSetResourceHandle(m_previous); }

KvString loadResourceString(unsigned id) {
    mappix::ModuleResourceScope scope;
    // A null buffer asks for the length alone.
    int len = kvrxLoadString(id, nullptr, 0);
    if (len <= 0) return {};
    KvString text(static_cast<size_t>(len) + 1, L'\0');
    int got = kvrxLoadString(id, text.data(), len + 1);
    // Drops the spare place for the terminator; a failed second load gives an empty text.
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

// Passed through "%s", so percent signs in the text are not read as formats.
void printResourceString(unsigned id) { kvutPrintf(L"%s", loadResourceString(id).c_str()); }
