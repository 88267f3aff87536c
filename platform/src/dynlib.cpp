/*
 * Wraps the dynamic loader: opens and closes shared libraries, looks up symbols, lists what a
 * library exports and finds the folder a loaded address came from. Loading and lookup failures
 * leave a text in a per-thread string, which later successes do not clear, so it is meaningful
 * only right after a failed call on the same thread.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gelf.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {

namespace {
thread_local std::string t_lastError;
}

void* loadLibrary(const std::string& path) {
    // Drops any older loader error, so the text read after a failure belongs to this call.
    dlerror();
    // DRAXEL_KEEP_LIBRARIES keeps unloaded libraries mapped, so leak reports can name them.
    static const int extra = std::getenv("DRAXEL_KEEP_LIBRARIES") ? RTLD_NODELETE : 0;
    // RTLD_NOW makes unresolved functions fail here instead of at their first call. RTLD_LOCAL
    // keeps the library's symbols from resolving references in libraries loaded later.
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
    // A symbol whose address is null is also reported as missing, with the fallback text as
    // dlerror then has nothing to say.
    if (!p) {
        const char* e = dlerror();
        t_lastError = e ? e : "symbol not found";
    }
    return p;
}

// dlsym also searches the library's dependencies, so a hit may lie elsewhere. Comparing link maps
// rejects that: asking a plugin's handle for malloc finds the C library's, whose map differs, and
// gives null.
void* findOwnSymbol(void* handle, const char* name) {
    void* address = findSymbol(handle, name);
    link_map* own = nullptr;
    link_map* holder = nullptr;
    Dl_info info{};
    if (!address || dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        !dladdr1(address, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) || holder != own) {
        if (address) t_lastError = std::string(name) + ": defined by another library";
        return nullptr;
    }
    return address;
}

std::string lastLibraryError() { return t_lastError; }

std::vector<std::string> exportedSymbols(void* handle) {
    std::vector<std::string> names;
    link_map* map = nullptr;
    // The main program has an empty l_name, so its handle gives an empty list.
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name) return names;
    if (elf_version(EV_CURRENT) == EV_NONE) return names;
    const int fd = ::open(map->l_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return names;
    if (Elf* elf = elf_begin(fd, ELF_C_READ, nullptr)) {
        for (Elf_Scn* section = elf_nextscn(elf, nullptr); section; section = elf_nextscn(elf, section)) {
            GElf_Shdr header;
            if (!gelf_getshdr(section, &header) || header.sh_type != SHT_DYNSYM || header.sh_entsize == 0) continue;
            Elf_Data* data = elf_getdata(section, nullptr);
            // The table size over the entry size gives the entry count: 240 bytes of 24-byte
            // entries hold 10 symbols.
            const size_t count = data ? header.sh_size / header.sh_entsize : 0;
            for (size_t i = 0; i < count; ++i) {
                GElf_Sym symbol;
                if (!gelf_getsym(data, static_cast<int>(i), &symbol) || symbol.st_shndx == SHN_UNDEF) continue;
                const int bind = GELF_ST_BIND(symbol.st_info), type = GELF_ST_TYPE(symbol.st_info);
                // Keeps functions and data objects that other libraries can bind to; local, hidden
                // and protected symbols are passed over.
                if ((bind != STB_GLOBAL && bind != STB_WEAK) || (type != STT_FUNC && type != STT_OBJECT) ||
                    GELF_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT)
                    continue;
                // For a symbol table, sh_link is the index of the section that holds its names.
                if (const char* name = elf_strptr(elf, header.sh_link, symbol.st_name); name && *name)
                    names.emplace_back(name);
            }
        }
        elf_end(elf);
    }
    ::close(fd);
    return names;
}

std::string folderOfAddress(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    auto slash = path.rfind('/');
    // "/opt/app/libx.so" gives "/opt/app"; a bare "libx.so" gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace platform
