#pragma once
// The runtime's process-wide state: the system registry, modules, the command line's
// transcript, the host's records of events and the run loop. Each area above keeps its own.

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "draxel/editor_reactor.h"
#include "draxel/run_loop.h"
#include "draxel/rx.h"
#include "reactor_list.h"

// The run-time class of a host class that has no pseudo-constructor or file names.
#define DRAXEL_DEFINE_DESC(Cls, Parent)                                             \
    KvRxClass* Cls::desc() {                                                        \
        static KvRxClass cls(L## #Cls, Parent::desc(), 0, 0, 0, nullptr, L"", L""); \
        return &cls;                                                                \
    }
// The same with its isA.
#define DRAXEL_DEFINE_CLASS(Cls, Parent) \
    DRAXEL_DEFINE_DESC(Cls, Parent)      \
    KvRxClass* Cls::isA() const { return desc(); }

namespace draxel_host {

struct LoadedModule {
    KvString fileName;
    bool builtIn = false;
    void* handle = nullptr;  // dlopen handle of a real module
    KvRxEntryPointFn entry = nullptr;
    KvRxModuleMainFn moduleMain = nullptr;
    int refs = 1;
    bool locked = true;
    bool mdiAware = false;
};

// A message box the host showed (the host shows none on screen; tests read them back).
struct MessageBoxNote {
    KvString text;
    KvString caption;
    int icon;
};

struct PostedTask {
    int64_t id;
    morvane::draxel::base::threading::RunLoopTask task;
};

struct State {
    // framework
    KvRxDictionary sysRegistry;
    std::map<KvString, std::unique_ptr<KvRxObject>> owned;  // host-owned registry objects
    bool background = false;
    void* resourceHandle = nullptr;

    // modules
    std::string moduleFolder;
    std::set<KvString> failingModules;
    std::vector<std::unique_ptr<LoadedModule>> modules;  // load order

    // command line
    std::mutex transcriptMutex;
    KvString transcript;
    std::function<void(const KvString&)> transcriptSink;

    // events and records
    std::mutex eventsMutex;
    std::vector<KvString> events;
    std::vector<MessageBoxNote> messageBoxes;

    // idle and run loop
    ReactorList<KvIdleCallback> idleCallbacks;
    std::mutex runLoopMutex;
    std::deque<PostedTask> posted;
    int64_t nextTaskId = 1;
    std::thread::id mainThread;
};

State& state();
void record(const KvString& event);
// Called with every event as it is recorded (on the thread that records it).
void setEventHook(std::function<void(const KvString&)> hook);
// Drops every task still posted; answers how many there were.
size_t dropPostedTasks();
// The same at shutdown, before a module's code goes; counted (tasksDroppedAtShutdown).
void dropPostedTasksAtShutdown();
void writeTranscript(const KvString& text);

// A service was registered: while a real module's init runs, the service is that module's,
// and the dynamic linker finds its exports under the service's name.
void noteServiceRegistered(const KvString& serviceName);

// The sibling modules built into the host, loaded by file name like real ones (the
// application sets them for each host).
struct BuiltInModule {
    bool (*load)();
    void (*unload)();
};
void setBuiltInModules(std::map<KvString, BuiltInModule> byLowerCaseName);
bool loadBuiltInModule(const KvString& fileName);
void unloadBuiltInModule(const KvString& fileName);
bool isBuiltInModule(const KvString& fileName);

// A fresh system registry whose class dictionary knows the classes given (every class the
// host itself defines), so modules can name them as parents.
void resetFrameworkObjects(const std::vector<KvRxClass*>& hostClasses);

// The editor reactors (KvEditor holds them), told by every area that changes what they hear.
ReactorList<KvEditorReactor*>& editorReactors();

// The host-owned object under a name of the system registry, made on first use.
template <class T>
T* ownedRegistryEntry(const KvString& name) {
    State& s = state();
    auto it = s.owned.find(name);
    if (it != s.owned.end()) return static_cast<T*>(it->second.get());
    auto obj = std::make_unique<T>();
    T* raw = obj.get();
    s.owned[name] = std::move(obj);
    s.sysRegistry.atPut(name, raw);
    return raw;
}

// Lowercase copy for case-insensitive names.
KvString lower(const KvString& s);
std::string narrow(const KvString& s);
KvString widen(const std::string& s);

}  // namespace draxel_host
