/*
 * Attaches a module to the host and gives it a table-driven message dispatch. processAttach loads
 * the resource library, whose handle frameworkInit later needs for the local command names, so
 * attach has to come before init and detach after unload. Both framework steps ask the same
 * virtual functions for the service and the command table, and unload removes by them what init
 * registered; their answers must therefore not change in between.
 */
#include "app/pgx_app.h"

#include <string>

#include "draxel/host_app.h"
#include "draxel/rx.h"
#include "platform/dynlib.h"
#include "platform/utf8.h"

KvRxPgxApp::~KvRxPgxApp() = default;

bool KvRxPgxApp::processAttach(void* instance, void*) {
    m_instance = instance;
    const wchar_t* name = resourceLibraryName();
    // A module without a resource library attaches successfully and keeps a null resource handle.
    if (!name) return true;
    // The resource library sits next to the module file (the file that holds this object).
    std::string folder = platform::folderOfAddress(static_cast<const void*>(this));
    // An empty folder falls back to the current directory, giving "./" plus the library name.
    if (folder.empty()) folder = ".";
    m_resources = platform::loadLibrary(folder + '/' + platform::toUtf8(name));
    if (m_resources) return true;
    KvString text = kvutFormat(L"FATAL ERROR: Unable to load file '%s'. %s.\nPress OK to abort.", name,
                               KvUt::GetSystemErrorMessage().c_str());
    kvedMessageBox(text, L"Mappix", kMbIconError);
    return false;
}

bool KvRxPgxApp::processDetach(void*, void*) {
    if (m_resources) {
        platform::freeLibrary(m_resources);
        // Cleared after freeing so that a second detach does not free the library again.
        m_resources = nullptr;
    }
    return true;
}

int KvRxPgxApp::onInitApp(void*) { return kRetOK; }
int KvRxPgxApp::onUnloadApp(void*) { return kRetOK; }
int KvRxPgxApp::onLoadDwg(void*) { return kRetOK; }
int KvRxPgxApp::onUnloadDwg(void*) { return kRetOK; }
int KvRxPgxApp::onInvkSubr(void*) { return kRetOK; }
int KvRxPgxApp::onCfg(void*) { return kRetOK; }
int KvRxPgxApp::onEnd(void*) { return kRetOK; }
int KvRxPgxApp::onQuit(void*) { return kRetOK; }
int KvRxPgxApp::onSave(void*) { return kRetOK; }
int KvRxPgxApp::onDependency(void*) { return kRetOK; }
int KvRxPgxApp::onNoDependency(void*) { return kRetOK; }
int KvRxPgxApp::onOleUnloadApp(void*) { return kRetOK; }
int KvRxPgxApp::onPreQuit(void*) { return kRetOK; }
int KvRxPgxApp::onInitDialog(void*) { return kRetOK; }
int KvRxPgxApp::onEndDialog(void*) { return kRetOK; }
int KvRxPgxApp::onSuspend(void*) { return kRetOK; }
int KvRxPgxApp::onInitTabGroup(void*) { return kRetOK; }
int KvRxPgxApp::onEndTabGroup(void*) { return kRetOK; }
int KvRxPgxApp::onNullMsg(void*) { return kRetOK; }

int KvRxPgxApp::dispatch(int msg, void* appId) {
    using Handler = int (KvRxPgxApp::*)(void*);
    // The message number is the index, so the order is fixed: 0 runs onNullMsg, 1 onInitApp and 18
    // onEndTabGroup. The entries point to virtual functions, so a derived class's override is
    // reached from this base table.
    static constexpr Handler handlers[] = {
        &KvRxPgxApp::onNullMsg,     &KvRxPgxApp::onInitApp,      &KvRxPgxApp::onUnloadApp,
        &KvRxPgxApp::onLoadDwg,     &KvRxPgxApp::onUnloadDwg,    &KvRxPgxApp::onInvkSubr,
        &KvRxPgxApp::onCfg,         &KvRxPgxApp::onEnd,          &KvRxPgxApp::onQuit,
        &KvRxPgxApp::onSave,        &KvRxPgxApp::onDependency,   &KvRxPgxApp::onNoDependency,
        &KvRxPgxApp::onOleUnloadApp, &KvRxPgxApp::onPreQuit,     &KvRxPgxApp::onInitDialog,
        &KvRxPgxApp::onEndDialog,   &KvRxPgxApp::onSuspend,      &KvRxPgxApp::onInitTabGroup,
        &KvRxPgxApp::onEndTabGroup,
    };
    // Number 19 is the first beyond the table; it and negative numbers must not reach the index
    // below.
    if (msg < 0 || msg >= static_cast<int>(std::size(handlers))) return kRetOK;
    return (this->*handlers[msg])(appId);
}

namespace {
bool hasRows(const KvGeoCommandEntry* table) { return table && table->handler; }
}  // namespace

int KvRxPgxApp::frameworkInit(void* appId) {
    KvRxDynamicLinker* linker = static_cast<KvRxDynamicLinker*>(kvrxSysRegistry()->at(L"DynamicLinker"));
    if (linker) {
        if (unlocksApplication()) linker->unlockApplication(appId);
        if (isMultiDocAware()) linker->registerAppMultiDocAware(appId);
    }
    if (const wchar_t* service = serviceName()) {
        if (!kvrxServiceIsRegistered(service)) kvrxRegisterService(service);
    }
    const KvGeoCommandEntry* table = commandTable();
    if (hasRows(table)) {
        auto* stack = static_cast<KvEdCommandStack*>(kvrxSysRegistry()->at(L"DRXL_REGISTERED_COMMANDS"));
        for (const KvGeoCommandEntry* row = table; row->handler; ++row) {
            // Zero-filled, so a load that writes nothing leaves an empty name.
            wchar_t local[128] = {0};
            const wchar_t* localName = row->localName;
            if (!localName) {
                // The load takes its text from the current resource handle, so the module's own is
                // set just for this call and the previous one restored.
                void* previous = kvrxGetResourceHandle();
                kvrxSetResourceHandle(m_resources);
                kvrxLoadString(row->stringId, local, 128);
                kvrxSetResourceHandle(previous);
                localName = local;
            }
            if (stack)
                stack->addCommand(row->groupName, row->globalName, localName, row->flags, row->handler, nullptr, -1,
                                  nullptr, nullptr);
        }
    }
    return kRetOK;
}

int KvRxPgxApp::frameworkUnload() {
    const KvGeoCommandEntry* table = commandTable();
    if (hasRows(table)) {
        auto* stack = static_cast<KvEdCommandStack*>(kvrxSysRegistry()->at(L"DRXL_REGISTERED_COMMANDS"));
        // Commands go by group and global name, the same pair they were added with; the local name
        // is not needed.
        for (const KvGeoCommandEntry* row = table; row->handler; ++row)
            if (stack) stack->removeCmd(row->groupName, row->globalName);
    }
    if (const wchar_t* service = serviceName()) {
        // remove takes the entry out of the dictionary and hands the object back, so it is deleted
        // here.
        if (kvrxServiceIsRegistered(service)) delete kvrxServiceDictionary()->remove(service);
    }
    return kRetOK;
}
