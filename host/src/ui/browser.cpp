// The host's embedded browser on Chromium, driven over its debugging protocol through a pipe.
// Each browser window is one browser process with a profile of its own and one page. A reader
// thread takes the browser's messages: answers to calls the main thread waits for are handed
// over directly, events go to the main thread through the run loop.

#include "draxel/browser.h"

#include <cjson/cJSON.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "draxel/run_loop.h"
#include "draxel/ui_window.h"
#include "browser_internal.h"
#include "draxel/host_app.h"
#include "runtime_state.h"
#include "main_thread_wait.h"
#include "platform/browser_process.h"
#include "platform/registry.h"
#include "platform/utf8.h"

using namespace draxel_host;
using namespace Morvane::BrowserComponents;
using Clock = std::chrono::steady_clock;

namespace {

// Also the default limit of Core::call and pageCall, so it bounds ordinary page calls as well as
// the setup.
constexpr int kSetupTimeoutMs = 20000;
constexpr int kCloseTimeoutMs = 5000;
// Must match the function name that kHostScript calls; handleBinding is reached only for a binding
// of this name.
constexpr const char* kBindingName = "__draxelHostCall";

// The host's script object in every document of a browser window (see browser.h).
constexpr const char* kHostScript = R"JS((() => {
  if (window.draxelHost) return;
  const send = (message) => window.__draxelHostCall(JSON.stringify(message));
  let nextId = 1;
  const pending = new Map();
  const host = {
    object(name) {
      return Object.freeze({
        call(method, argument) {
          return new Promise((resolve, reject) => {
            const id = nextId++;
            pending.set(id, { resolve, reject });
            send({ object: String(name), id, method: String(method),
                   argument: argument === undefined || argument === null ? "" : String(argument) });
          });
        },
      });
    },
    __answer(id, status, text) {
      const p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      if (status === 0) { p.resolve(text); return; }
      const error = new Error("the host answered status " + status);
      error.status = status;
      p.reject(error);
    },
  };
  Object.defineProperty(window, "draxelHost", { value: Object.freeze(host), writable: false, configurable: false });
  const openOutside = (href) => send({ open: String(href) });
  const isWeb = (url) => url.protocol === "http:" || url.protocol === "https:";
  window.open = (href) => {
    if (href) { const url = new URL(String(href), location.href); if (isWeb(url)) openOutside(url.href); }
    return null;
  };
  document.addEventListener("click", (event) => {
    const a = event.target && event.target.closest ? event.target.closest("a[href]") : null;
    if (!a) return;
    const url = new URL(a.getAttribute("href"), location.href);
    if (isWeb(url)) { event.preventDefault(); openOutside(url.href); }
  }, true);
})();)JS";

// Lets a shared_ptr free a whole cJSON tree. Pointers got through member point into that tree, so
// they are good only while some Json still holds it.
struct JsonDelete {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::shared_ptr<cJSON>;

// Text that does not parse gives a Json that tests false.
Json parseJson(const std::string& text) { return Json(cJSON_ParseWithLength(text.data(), text.size()), JsonDelete()); }

// Borrows the tree; the caller still frees it. A null tree prints as "null".
std::string printJson(const cJSON* j) {
    char* s = cJSON_PrintUnformatted(j);
    std::string out = s ? s : "null";
    cJSON_free(s);
    return out;
}

// A JavaScript (and JSON) string literal of the text.
std::string stringLiteral(const std::string& text) {
    // Quotes, backslashes and control characters come out escaped, so the text stays one literal
    // inside a script: a"b becomes "a\"b". The text ends at its first zero byte, as it is passed
    // as a C string.
    cJSON* s = cJSON_CreateString(text.c_str());
    std::string out = printJson(s);
    cJSON_Delete(s);
    return out;
}

// A null parent gives null, so lookups can be chained through levels that may be absent without a
// test at each one.
const cJSON* member(const cJSON* j, const char* name) { return j ? cJSON_GetObjectItemCaseSensitive(j, name) : nullptr; }

// A missing member and one that is not a string both read as empty; callers take empty as absent.
std::string stringMember(const cJSON* j, const char* name) {
    const cJSON* m = member(j, name);
    return cJSON_IsString(m) && m->valuestring ? m->valuestring : std::string();
}

std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// Accepts plain ASCII-style names such as a1 or $x and refuses 1a, a.b and the empty name. The
// casts matter because the character tests are undefined for negative values.
bool isIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_' || s[0] == '$')) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; });
}

// Characters outside the alphabet, such as line breaks and the = padding, are skipped. For "TWE="
// the values 19, 22 and 4 give 18 bits: the first 8 make M, the next 8 make a, and the 2 left over
// are dropped.
std::string base64Decode(const std::string& in) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    int bits = 0, acc = 0;
    for (char c : in) {
        int v = value(c);
        if (v < 0) continue;
        acc = (acc << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

// The first hive whose key opens decides, machine before user: if the machine key opens but lacks
// the value, the answer is empty and the user hive is not asked.
std::string hostSetting(const wchar_t* name) {
    for (auto hive : {platform::RegistryHive::kMachine, platform::RegistryHive::kUser}) {
        platform::RegistryHandle key = 0;
        if (platform::registryOpenKey(hive, kvHostProductRegistryKey(), platform::KEY_READ, &key) != platform::kRegSuccess)
            continue;
        uint32_t type = 0, size = 0;
        std::string out;
        // Asked twice: first for type and size, then for the data into a buffer of that size.
        // Anything but a string of at least one UTF-16 unit counts as not set.
        if (platform::registryQueryValue(key, name, &type, nullptr, &size) == platform::kRegSuccess &&
            type == platform::REG_SZ && size >= 2) {
            std::vector<uint8_t> bytes(size);
            if (platform::registryQueryValue(key, name, &type, bytes.data(), &size) == platform::kRegSuccess) {
                std::u16string units;
                // Joins byte pairs, low byte first, up to the first zero unit: 41 00 42 00 00 00
                // gives "AB". An odd last byte is ignored.
                for (size_t i = 0; i + 1 < size; i += 2) {
                    const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
                    if (!unit) break;
                    units.push_back(unit);
                }
                out = narrow(platform::fromUtf16(units));
            }
        }
        platform::registryCloseKey(key);
        return out;
    }
    return {};
}

// Choices made through the setters, and what the browsers started since the last reset left
// behind. While headless has no value, chooseBrowser decides from the display and the program.
struct Settings {
    std::optional<bool> headless;
    std::string program;
    bool available = true;
    std::vector<draxel_host::BrowserRecord> started;
    std::string lastError;
};

Settings& settings() {
    static Settings s;
    return s;
}

class HostBrowserWindow;

// What a window's posted events and its reader thread share; it outlives the window while
// anything still refers to it.
struct Core : std::enable_shared_from_this<Core> {
    std::unique_ptr<platform::BrowserProcess> process;
    bool headless = true;

    // Shared with the reader thread.
    std::mutex lock;
    // Starts at 1 because send answers 0 for a message that did not go out.
    int nextId = 1;
    // Ids some call still waits for. An answer whose id is not here is dropped, which is how
    // replies to post disappear.
    std::set<int> awaited;
    std::map<int, Json> answers;
    // Set once, by the reader thread, to the first page target the browser reports;
    // createBrowserWindow waits for it and copies it to targetId.
    std::string pageTargetId;
    bool pipeClosed = false;
    std::deque<Json> events;  // null: the pipe has ended
    int64_t drainTask = 0;    // the posted task that drains them, 0 when none

    // Main thread only.
    HostBrowserWindow* proxy = nullptr;
    // Empty until the page is attached; until then onEvent ignores the page's own events.
    std::string sessionId;
    std::string targetId;
    int windowId = 0;
    HWND hostWindow = nullptr;
    std::string mainFrameId;
    std::string mainFrameUrl;
    std::string navigatedUrl;  // the address the host last led the window to
    // True from the page's load event until the next navigation is asked for or a new top document
    // arrives.
    bool loaded = false;
    // Set once by onGone and not taken back; from then on the window refuses to navigate, invoke
    // or resize.
    bool gone = false;
    struct ExecutionContext {
        std::string frameId;
        bool isDefault = false;
    };
    // The page's live script contexts by their id, so that handleBinding can tell which frame a
    // call came from.
    std::map<int, ExecutionContext> contexts;
    std::set<std::string> inflight;
    // Goes up with each host call from the page; pageSettle compares two readings to see whether
    // calls came in between.
    int bridgeCalls = 0;

    void onMessage(std::string text);
    void deliver(Json message);
    void drain();
    void takeBackPostedEvents();
    void onEvent(const Json& message);
    void onGone();
    void handleBinding(const std::string& payload, int contextId);

    // Takes over params, which may be null. Answers the message id, or 0 when it was not sent.
    int send(const char* method, cJSON* params, bool withSession, bool awaitAnswer);
    Json call(const char* method, cJSON* params, bool withSession = true, int timeoutMs = kSetupTimeoutMs,
              bool pump = false);
    void post(const char* method, cJSON* params, bool withSession = true) { send(method, params, withSession, false); }
};

// Ordered by creation, newest last, which newestPage relies on. A window's destructor takes its
// own entry out.
std::vector<std::shared_ptr<Core>>& liveCores() {
    static std::vector<std::shared_ptr<Core>> v;
    return v;
}

bool waitUntil(const std::function<bool()>& done, Clock::time_point deadline, bool pump) {
    for (;;) {
        // The count is read before the test, so a wake that comes between the test and the wait is
        // seen as new and not slept through.
        const uint64_t seen = wakeCount();
        if (done()) return true;
        // Tasks that ran may have changed what is waited for, so the test comes again before any
        // sleep.
        if (pump && runPostedTasksNow() > 0) continue;
        if (!waitForWake(seen, deadline)) return done();
    }
}

int Core::send(const char* method, cJSON* params, bool withSession, bool awaitAnswer) {
    cJSON* m = cJSON_CreateObject();
    int id;
    {
        std::lock_guard g(lock);
        id = nextId++;
        // Noted before the message leaves: the reader thread may get the answer before send
        // returns, and would drop one whose id is not awaited.
        if (awaitAnswer) awaited.insert(id);
    }
    cJSON_AddNumberToObject(m, "id", id);
    cJSON_AddStringToObject(m, "method", method);
    cJSON_AddItemToObject(m, "params", params ? params : cJSON_CreateObject());
    // Commands to the browser itself, such as those on targets and windows, go without the
    // session; commands to the page carry it.
    if (withSession && !sessionId.empty()) cJSON_AddStringToObject(m, "sessionId", sessionId.c_str());
    const bool sent = process && process->send(printJson(m));
    cJSON_Delete(m);
    if (!sent) {
        std::lock_guard g(lock);
        awaited.erase(id);
        return 0;
    }
    return id;
}

// Sends and waits for the matching answer. Null means not sent, timed out or pipe closed; an error
// reported by the browser is still an answer, so callers test it with ok. With pump, posted tasks
// run during the wait, so handlers can be entered from here.
Json Core::call(const char* method, cJSON* params, bool withSession, int timeoutMs, bool pump) {
    auto self = shared_from_this();  // a nested event may close the window meanwhile
    const int id = send(method, params, withSession, true);
    if (!id) return nullptr;
    Json answer;
    auto took = [&] {
        std::lock_guard g(lock);
        auto it = answers.find(id);
        if (it != answers.end()) {
            answer = it->second;
            answers.erase(it);
            awaited.erase(id);
            return true;
        }
        // A closed pipe ends the wait as well, with the answer left null, rather than letting it
        // run to its deadline.
        return pipeClosed;
    };
    waitUntil(took, Clock::now() + std::chrono::milliseconds(timeoutMs), pump);
    std::lock_guard g(lock);
    // After a timeout the id is withdrawn, so a late answer is dropped on arrival; one that
    // slipped in just before this lock is removed too.
    awaited.erase(id);
    answers.erase(id);
    return answer;
}

// Runs on the reader thread. A message with a numeric id is an answer and goes straight to the
// waiting call; the others are events and are queued for the main thread.
void Core::onMessage(std::string text) {
    Json m = parseJson(text);
    if (!m) return;
    const cJSON* id = member(m.get(), "id");
    if (cJSON_IsNumber(id)) {
        {
            // Moved: the main thread alone lets go of it.
            std::lock_guard g(lock);
            if (awaited.count(id->valueint)) answers[id->valueint] = std::move(m);
        }
        wakeMainThread();
        return;
    }
    const std::string method = stringMember(m.get(), "method");
    // Picked up here and not in onEvent, because createBrowserWindow waits for the page without
    // running posted tasks, so a queued event would not reach it in time.
    if (method == "Target.targetCreated" || method == "Target.targetInfoChanged") {
        const cJSON* info = member(member(m.get(), "params"), "targetInfo");
        if (stringMember(info, "type") == "page") {
            std::lock_guard g(lock);
            if (pageTargetId.empty()) pageTargetId = stringMember(info, "targetId");
        }
        wakeMainThread();
    }
    deliver(std::move(m));
}

void Core::deliver(Json message) {
    // Events wait in the window's own queue; one task at a time drains it on the main thread,
    // so a window that goes takes back what it still had posted.
    std::lock_guard g(lock);
    events.push_back(std::move(message));
    // A task already posted will take this event along, so a burst of events costs one task.
    if (drainTask) return;
    // A weak reference, so a task still posted does not keep the Core alive.
    std::weak_ptr<Core> weak = weak_from_this();
    drainTask = kvedExecuteOnMainThread(
        morvane::draxel::base::threading::RunLoopTask::fromFunction([weak = std::move(weak)] {
            if (auto core = weak.lock()) core->drain();
        }),
        false);
}

void Core::drain() {
    std::deque<Json> batch;
    {
        // The batch is taken and drainTask cleared under the lock, then handled without it, since
        // handlers send messages that need the same lock. Events arriving meanwhile post a new
        // task.
        std::lock_guard g(lock);
        batch.swap(events);
        drainTask = 0;
    }
    auto self = shared_from_this();
    for (Json& m : batch) {
        // An empty entry is the end of the pipe. It stands in the queue behind the events that
        // came before it, so those are handled first.
        if (m) {
            onEvent(m);
        } else {
            onGone();
        }
    }
}

void Core::takeBackPostedEvents() {
    std::lock_guard g(lock);
    if (drainTask) kvedRemoveRunLoopTask(drainTask);
    drainTask = 0;
    events.clear();
}

// The window as modules see it. The Core points back to it through proxy, which the constructor
// sets and the destructor clears, so late events can tell that the window is gone.
class HostBrowserWindow : public BrowserWindowProxy {
public:
    explicit HostBrowserWindow(std::shared_ptr<Core> core) : m_core(std::move(core)) { m_core->proxy = this; }
    ~HostBrowserWindow() override;

    void setUserData(const wchar_t* key, void* data) override {
        // Keys are compared by their text, not their address. The data stays the caller's: it is
        // not freed here.
        if (key) m_userData[key] = data;
    }
    void* getUserData(const wchar_t* key) const override {
        auto it = key ? m_userData.find(key) : m_userData.end();
        return it == m_userData.end() ? nullptr : it->second;
    }
    bool registerScriptableObject(const wchar_t* name, ScriptableObjectFactory factory) override {
        if (!name || !*name || !factory) return false;
        // Stores the factory under the name scripts use; a second registration of the name
        // replaces the first. The factory is asked anew at each lookup and its object is not kept
        // here.
        m_objects[narrow(name)] = factory;
        return true;
    }
    bool navigateTo(const wchar_t* address) override {
        if (!address || m_core->gone) return false;
        // Set before the request goes out, because the paused document request is later compared
        // with it and anything else is refused. True means the navigation was asked for, not that
        // it succeeded.
        m_core->navigatedUrl = narrow(address);
        m_core->loaded = false;  // the document shown now is on its way out
        cJSON* p = cJSON_CreateObject();
        cJSON_AddStringToObject(p, "url", m_core->navigatedUrl.c_str());
        m_core->post("Page.navigate", p);
        return true;
    }
    // Calls a global function of the page without waiting. The argument travels as a string for
    // JSON.parse, so for f and {"a":1} the page runs f(JSON.parse("{\"a\":1}")); a null argument
    // calls f(). A function the page lacks is passed over quietly, and a completion is refused.
    bool invokeAsync(const wchar_t* functionName, const char* argumentJson, void* completion) override {
        if (!functionName || completion || m_core->gone) return false;
        const std::string name = narrow(functionName);
        if (!isIdentifier(name)) return false;
        const std::string arg = argumentJson ? "JSON.parse(" + stringLiteral(argumentJson) + ")" : "";
        const std::string expression =
            "(() => { const f = window[" + stringLiteral(name) + "]; if (typeof f === \"function\") f(" + arg + "); })()";
        cJSON* p = cJSON_CreateObject();
        cJSON_AddStringToObject(p, "expression", expression.c_str());
        m_core->post("Runtime.evaluate", p);
        return true;
    }
    KvWindowHandle getWindow() const override { return m_core->gone ? nullptr : m_core->hostWindow; }
    void setExternalLinkHandler(std::function<void(const std::wstring&)> handler) override {
        m_externalLinks = std::move(handler);
    }

    void externalLink(const std::string& url) {
        if (m_externalLinks && !url.empty()) m_externalLinks(widen(url));
    }
    ScriptableObject* object(const std::string& name) {
        auto it = m_objects.find(name);
        return it == m_objects.end() ? nullptr : it->second(this);
    }
    std::vector<ScriptableObject*> allObjects() {
        std::vector<ScriptableObject*> out;
        for (auto& [name, factory] : m_objects)
            if (ScriptableObject* o = factory(this)) out.push_back(o);
        return out;
    }
    void resize(int width, int height);
    void showWindowed(bool show);

private:
    std::shared_ptr<Core> m_core;
    std::map<KvString, void*> m_userData;
    std::map<std::string, ScriptableObjectFactory> m_objects;
    std::function<void(const std::wstring&)> m_externalLinks;
};

void Core::onEvent(const Json& message) {
    const std::string method = stringMember(message.get(), "method");

    const cJSON* params = member(message.get(), "params");
    const std::string session = stringMember(message.get(), "sessionId");
    // These concern the browser's targets, not the page's session, so they are compared by target
    // or session id before the session filter below.
    if (method == "Target.targetDestroyed" || method == "Target.targetCrashed") {
        if (stringMember(params, "targetId") == targetId) onGone();
        return;
    }
    if (method == "Target.detachedFromTarget") {
        if (stringMember(params, "sessionId") == sessionId) onGone();
        return;
    }
    // Setup runs without pumping, so events the page sent meanwhile are still queued and reach
    // this test after the session id is known.
    if (session != sessionId || sessionId.empty()) return;
    if (method == "Page.frameNavigated") {
        const cJSON* frame = member(params, "frame");
        // A frame with a parent is embedded in the page; only the top one changes the window's
        // address.
        if (!member(frame, "parentId")) {
            mainFrameId = stringMember(frame, "id");
            mainFrameUrl = stringMember(frame, "url") + stringMember(frame, "urlFragment");
            // A new document; one that only started loading may still be refused and leave
            // the old one in place.
            loaded = false;
        }
    } else if (method == "Page.loadEventFired") {
        loaded = true;
    } else if (method == "Runtime.executionContextCreated") {
        const cJSON* context = member(params, "context");
        const cJSON* aux = member(context, "auxData");
        const cJSON* id = member(context, "id");
        // An id already known is overwritten with the newer context.
        if (cJSON_IsNumber(id)) contexts[id->valueint] = {stringMember(aux, "frameId"), cJSON_IsTrue(member(aux, "isDefault")) != 0};
    } else if (method == "Runtime.executionContextDestroyed") {
        const cJSON* id = member(params, "executionContextId");
        if (cJSON_IsNumber(id)) contexts.erase(id->valueint);
    } else if (method == "Runtime.executionContextsCleared") {
        contexts.clear();
    } else if (method == "Runtime.bindingCalled") {
        const cJSON* id = member(params, "executionContextId");
        if (stringMember(params, "name") == kBindingName && cJSON_IsNumber(id))
            handleBinding(stringMember(params, "payload"), id->valueint);
    } else if (method == "Network.requestWillBeSent") {
        // A set, so a redirected request, which keeps its id, is counted once and needs one
        // ending.
        inflight.insert(stringMember(params, "requestId"));
    } else if (method == "Network.loadingFinished" || method == "Network.loadingFailed") {
        inflight.erase(stringMember(params, "requestId"));
    } else if (method == "Fetch.requestPaused") {
        // The window shows the documents the host led it to and nothing else; a document from
        // the web goes to the user's browser instead.
        const std::string url = stringMember(member(params, "request"), "url");
        const bool allowed = withoutFragment(url) == withoutFragment(navigatedUrl);
        cJSON* p = cJSON_CreateObject();
        cJSON_AddStringToObject(p, "requestId", stringMember(params, "requestId").c_str());
        if (!allowed) cJSON_AddStringToObject(p, "errorReason", "Aborted");
        // A paused request stays paused until it is answered, so both outcomes post a reply, and
        // they do so before the link handler runs code of its own.
        post(allowed ? "Fetch.continueRequest" : "Fetch.failRequest", p);
        if (!allowed && proxy && (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0))
            proxy->externalLink(url);
    } else if (method == "Inspector.targetCrashed") {
        onGone();
    }
}

// The page sends two kinds of payload: an address to open outside, or a call with object, id,
// method and argument. A payload that is neither, or does not parse, gets no answer.
void Core::handleBinding(const std::string& payload, int contextId) {
    Json call = parseJson(payload);
    if (!call || !proxy) return;
    if (const cJSON* open = member(call.get(), "open"); cJSON_IsString(open)) {
        proxy->externalLink(open->valuestring);
        return;
    }
    const cJSON* id = member(call.get(), "id");
    if (!cJSON_IsNumber(id)) return;
    ++bridgeCalls;
    // Lives on this stack frame, so the pointer passed to the object is good only during the call.
    CallContext context;
    void* contextPointer = nullptr;
    auto it = contexts.find(contextId);
    // Only the window's own top document is described; anything else calls without a context.
    if (it != contexts.end() && it->second.isDefault && it->second.frameId == mainFrameId && !mainFrameId.empty()) {
        context.window = proxy;
        context.documentUrl = mainFrameUrl;
        contextPointer = &context;
    }
    // The answer when no object of that name is registered; otherwise the object's own result
    // replaces it.
    CallResult result = CallResult::createFailureResult(CallResult::kNotAvailable, nullptr);
    auto self = shared_from_this();
    if (ScriptableObject* object = proxy->object(stringMember(call.get(), "object")))
        result = object->call(contextPointer, stringMember(call.get(), "method").c_str(),
                              stringMember(call.get(), "argument").c_str());
    if (!proxy || gone) return;  // the call closed the window
    // For call 3 that succeeded with the text ok, the script becomes window.draxelHost &&
    // window.draxelHost.__answer(3, 0, "ok"), taking kSuccess as the 0 the page script tests for.
    // A result without text passes null.
    const std::string text = result.hasText() ? stringLiteral(result.text()) : "null";
    const std::string expression = "window.draxelHost && window.draxelHost.__answer(" + std::to_string(id->valueint) +
                                   ", " + std::to_string(result.status()) + ", " + text + ")";
    cJSON* p = cJSON_CreateObject();
    cJSON_AddStringToObject(p, "expression", expression.c_str());
    // Answered in the context that asked: call ids start at 1 in each document, so in another one
    // the same number could belong to a different call.
    cJSON_AddNumberToObject(p, "contextId", contextId);
    post("Runtime.evaluate", p);
}

// One ending can be reported several ways: target destroyed, crashed or detached, and the end of
// the pipe. The flag lets the first through and is set before the objects are told, so a window
// they use from browserGone already counts as gone.
void Core::onGone() {
    if (gone) return;
    gone = true;
    if (!proxy) return;
    auto self = shared_from_this();
    for (ScriptableObject* o : proxy->allObjects()) o->browserGone(proxy);
    // The window that holds the page is asked to close, as when its user closes it.
    HWND parent = GetParent(hostWindow);
    // Posted, not sent, so the parent closes from the message loop after this handler has
    // returned. A hidden parent is left alone.
    if (parent && IsWindowVisible(parent)) PostMessageW(parent, WM_CLOSE, 0, 0);
}

// Clears proxy first, so events handled from now on find no window. Then the browser is asked to
// close, its process is shut down within the time limit, and what is still queued is taken back;
// doing that after the shutdown also catches events the closing produced.
HostBrowserWindow::~HostBrowserWindow() {
    Core& c = *m_core;
    c.proxy = nullptr;
    if (c.process && !c.process->closed()) c.post("Browser.close", nullptr, false);
    if (c.process) c.process->shutdown(kCloseTimeoutMs);
    c.takeBackPostedEvents();
    if (c.hostWindow) {
        HWND h = c.hostWindow;
        // Cleared before the destroy, so code entered from DestroyWindow does not find a handle
        // that is going away.
        c.hostWindow = nullptr;
        DestroyWindow(h);
    }
    auto& live = liveCores();
    // The reference c outlasts this erase because m_core still holds the Core.
    live.erase(std::remove(live.begin(), live.end(), m_core), live.end());
}

void HostBrowserWindow::resize(int width, int height) {
    Core& c = *m_core;
    // A window without area is ignored, so collapsing the host window to nothing leaves the page
    // at its last size.
    if (c.gone || width <= 0 || height <= 0) return;
    cJSON* p = cJSON_CreateObject();
    // Headless, the page's size is set directly by overriding its metrics, at one device pixel for
    // each unit.
    if (c.headless) {
        cJSON_AddNumberToObject(p, "width", width);
        cJSON_AddNumberToObject(p, "height", height);
        cJSON_AddNumberToObject(p, "deviceScaleFactor", 1);
        cJSON_AddBoolToObject(p, "mobile", false);
        c.post("Emulation.setDeviceMetricsOverride", p);
    } else {
        // The size asked for is the page's; the window's frame comes on top.
        cJSON* e = cJSON_CreateObject();
        cJSON_AddStringToObject(e, "expression", "[outerWidth - innerWidth, outerHeight - innerHeight]");
        cJSON_AddBoolToObject(e, "returnByValue", true);
        // Waits for the page's answer. With a frame of 16 by 88, a page of 800 by 600 needs bounds
        // of 816 by 688. If measuring fails, nothing is added and the bounds equal the size asked
        // for.
        Json frame = c.call("Runtime.evaluate", e);
        const cJSON* value = member(member(member(frame.get(), "result"), "result"), "value");
        const cJSON* dw = cJSON_GetArrayItem(value, 0);
        const cJSON* dh = cJSON_GetArrayItem(value, 1);
        cJSON_AddNumberToObject(p, "windowId", c.windowId);
        cJSON* bounds = cJSON_AddObjectToObject(p, "bounds");
        cJSON_AddNumberToObject(bounds, "width", width + (cJSON_IsNumber(dw) ? std::max(0, dw->valueint) : 0));
        cJSON_AddNumberToObject(bounds, "height", height + (cJSON_IsNumber(dh) ? std::max(0, dh->valueint) : 0));
        c.post("Browser.setWindowBounds", p, false);
    }
}

// Does nothing headless, where there is no window to show. Hiding the host window minimizes the
// browser's window and does not close it.
void HostBrowserWindow::showWindowed(bool show) {
    Core& c = *m_core;
    if (c.gone || c.headless) return;
    cJSON* p = cJSON_CreateObject();
    cJSON_AddNumberToObject(p, "windowId", c.windowId);
    cJSON* bounds = cJSON_AddObjectToObject(p, "bounds");
    cJSON_AddStringToObject(bounds, "windowState", show ? "normal" : "minimized");
    c.post("Browser.setWindowBounds", p, false);
}

// A variable that is set but empty counts as no display.
bool windowedDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Chooses the program and the mode of a new browser.
bool chooseBrowser(std::string& program, bool& headless) {
    Settings& s = settings();
    // A program set through setBrowserProgram goes before the one in the registry.
    program = s.program.empty() ? hostSetting(L"BrowserProgram") : s.program;
    if (s.headless) {
        headless = *s.headless;
    } else {
        // A program named explicitly counts as windowed unless its path contains "headless". If
        // none is named, the installed ones are searched.
        const std::string windowed = program.empty() ? platform::findBrowserProgram({"chromium", "chromium-browser"})
                                                     : (program.find("headless") == std::string::npos ? program : "");
        // A window needs both a display and a program that can show one; if either is missing the
        // browser runs headless.
        headless = !(windowedDisplay() && !windowed.empty());
        if (!headless && program.empty()) program = windowed;
    }
    if (program.empty())
        program = platform::findBrowserProgram(
            headless ? std::vector<std::string>{"chromium-headless-shell", "chromium", "chromium-browser"}
                     : std::vector<std::string>{"chromium", "chromium-browser"});
    return !program.empty();
}

// An answer counts as success only with a result and without an error; a null answer, from a
// timeout or closed pipe, fails too.
bool ok(const Json& answer) { return answer && member(answer.get(), "result") && !member(answer.get(), "error"); }

class HostBrowserProxy : public BrowserProxy {
public:
    BrowserWindowProxy* createBrowserWindow(KvWindowHandle parent, const wchar_t* address) override;
};

// Starts a browser, attaches to its page, prepares it, makes the host window and navigates last.
// Each step waits for its answer without running posted tasks. Null is returned on failure, with
// the reason kept for lastBrowserError.
BrowserWindowProxy* HostBrowserProxy::createBrowserWindow(KvWindowHandle parent, const wchar_t* address) {
    Settings& s = settings();
    s.lastError.clear();
    auto fail = [&](const std::string& why) -> BrowserWindowProxy* {
        s.lastError = why;
        record(L"browser failed " + widen(why));
        return nullptr;
    };
    if (!address || !IsWindow(parent)) return fail("no parent window or no address");
    platform::BrowserLaunch launch;
    if (!chooseBrowser(launch.executable, launch.headless)) return fail("no browser program found");
    launch.trustedAuthorityPem = hostSetting(L"CertificateAuthorityBundle");

    auto core = std::make_shared<Core>();
    core->headless = launch.headless;
    // The Core owns the process and the process's callbacks refer to the Core, so they hold it
    // weakly; strong references would keep both alive for good.
    std::weak_ptr<Core> weak = core;
    std::string error;
    core->process = platform::BrowserProcess::start(
        launch,
        [weak](std::string message) {
            if (auto c = weak.lock()) c->onMessage(std::move(message));
        },
        [weak] {
            auto c = weak.lock();
            if (!c) return;
            {
                std::lock_guard g(c->lock);
                // Set before the wake, so a call that is waiting sees the closed pipe when it
                // tests again.
                c->pipeClosed = true;
            }
            wakeMainThread();
            c->deliver(nullptr);  // the end of the pipe
        },
        &error);
    if (!core->process) return fail(error);
    // Noted as soon as the process runs, so a browser whose setup fails later is listed as well.
    s.started.push_back({core->process->pid(), core->process->profileFolder(), launch.headless});

    // From here on a failure still owns a process: the window's destructor ends it.
    auto window = std::make_unique<HostBrowserWindow>(core);
    liveCores().push_back(core);
    auto setupFailed = [&](const std::string& why) {
        // The window goes before the reason is recorded: its destructor ends the process and
        // removes the Core from the live list.
        window.reset();
        return fail(why);
    };
    cJSON* discover = cJSON_CreateObject();
    cJSON_AddBoolToObject(discover, "discover", true);
    if (!ok(core->call("Target.setDiscoverTargets", discover, false))) return setupFailed("the browser does not answer");
    auto hasPage = [&] {
        // A pipe that closes ends the wait too; the target id is then still empty and the setup
        // fails just below.
        std::lock_guard g(core->lock);
        return !core->pageTargetId.empty() || core->pipeClosed;
    };
    waitUntil(hasPage, Clock::now() + std::chrono::milliseconds(kSetupTimeoutMs), false);
    {
        std::lock_guard g(core->lock);
        core->targetId = core->pageTargetId;
    }
    if (core->targetId.empty()) return setupFailed("the browser has no page");
    cJSON* attach = cJSON_CreateObject();
    cJSON_AddStringToObject(attach, "targetId", core->targetId.c_str());
    // Flat sessions put the session id on the message itself, which is how send writes it and
    // onEvent reads it.
    cJSON_AddBoolToObject(attach, "flatten", true);
    Json attached = core->call("Target.attachToTarget", attach, false);
    core->sessionId = ok(attached) ? stringMember(member(attached.get(), "result"), "sessionId") : "";
    if (core->sessionId.empty()) return setupFailed("cannot attach to the browser's page");

    // Enabled before the first navigation, so its load, script context and request events are not
    // missed. The chain stops at the first refusal.
    bool set = ok(core->call("Page.enable", nullptr)) && ok(core->call("Runtime.enable", nullptr)) &&
               ok(core->call("Network.enable", nullptr));
    cJSON* fetch = cJSON_CreateObject();
    cJSON* patterns = cJSON_AddArrayToObject(fetch, "patterns");
    cJSON* pattern = cJSON_CreateObject();
    // Every document request is held before it leaves, whatever its address; onEvent then lets it
    // go or aborts it.
    cJSON_AddStringToObject(pattern, "urlPattern", "*");
    cJSON_AddStringToObject(pattern, "resourceType", "Document");
    cJSON_AddStringToObject(pattern, "requestStage", "Request");
    cJSON_AddItemToArray(patterns, pattern);
    set = set && ok(core->call("Fetch.enable", fetch));
    cJSON* binding = cJSON_CreateObject();
    cJSON_AddStringToObject(binding, "name", kBindingName);
    set = set && ok(core->call("Runtime.addBinding", binding));
    cJSON* script = cJSON_CreateObject();
    cJSON_AddStringToObject(script, "source", kHostScript);
    set = set && ok(core->call("Page.addScriptToEvaluateOnNewDocument", script));
    // The window id is needed by resize and showWindowed, which use it only when the browser has a
    // window.
    if (set && !launch.headless) {
        cJSON* w = cJSON_CreateObject();
        cJSON_AddStringToObject(w, "targetId", core->targetId.c_str());
        Json answer = core->call("Browser.getWindowForTarget", w, false);
        const cJSON* id = member(member(answer.get(), "result"), "windowId");
        set = cJSON_IsNumber(id);
        if (set) core->windowId = id->valueint;
    }
    if (!set) return setupFailed("the browser refused to set up the page");

    RECT client;
    GetClientRect(parent, &client);
    HostBrowserWindow* raw = window.get();
    core->hostWindow = kvuiCreateWindow(
        [raw](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            // The new size is packed in lParam, width in the low word: 0x02580320 is 800 by 600.
            // The handler's plain pointer holds because the window's destructor destroys this host
            // window too.
            if (message == WM_SIZE) raw->resize(static_cast<int>(LOWORD(lParam)), static_cast<int>(HIWORD(lParam)));
            if (message == WM_SHOWWINDOW) raw->showWindowed(wParam != FALSE);
            return 0;
        },
        parent, L"", 0, 0);
    // Fits the host window to the parent's client area; the size message this brings sets the
    // page's size through the handler above.
    SetWindowPos(core->hostWindow, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER);
    if (!window->navigateTo(address)) return setupFailed("the browser went away");
    record(L"browser window " + KvString(address));
    // The caller now owns the window and ends the browser by deleting it; draxelResetBrowsers
    // deletes those left over.
    return window.release();
}

std::shared_ptr<Core> newestPage() {
    auto& live = liveCores();
    for (auto it = live.rbegin(); it != live.rend(); ++it)
        if ((*it)->proxy && !(*it)->gone) return *it;
    return nullptr;
}

// Takes over params and frees them itself when there is no page. Waits with pumping, so calls the
// page makes to the host meanwhile are answered; without that, an expression waiting for such an
// answer would time out.
Json pageCall(const char* method, cJSON* params, int timeoutMs = kSetupTimeoutMs) {
    auto core = newestPage();
    if (!core) {
        cJSON_Delete(params);
        return nullptr;
    }
    return core->call(method, params, true, timeoutMs, true);
}

bool mouse(const char* type, double x, double y, int clickCount) {
    cJSON* p = cJSON_CreateObject();
    cJSON_AddStringToObject(p, "type", type);
    cJSON_AddNumberToObject(p, "x", x);
    cJSON_AddNumberToObject(p, "y", y);
    // For a move, clickCount only says whether the left button is held, as in a drag; for a press
    // or release it is the count itself.
    if (std::string(type) != "mouseMoved") {
        cJSON_AddStringToObject(p, "button", "left");
        cJSON_AddNumberToObject(p, "clickCount", clickCount);
    } else if (clickCount) {
        cJSON_AddStringToObject(p, "button", "left");
        cJSON_AddNumberToObject(p, "buttons", 1);
    }
    return ok(pageCall("Input.dispatchMouseEvent", p));
}

bool key(const char* type, const std::string& keyName, const std::string& code, int virtualKey,
         const std::string& text) {
    cJSON* p = cJSON_CreateObject();
    cJSON_AddStringToObject(p, "type", type);
    cJSON_AddStringToObject(p, "key", keyName.c_str());
    if (!code.empty()) cJSON_AddStringToObject(p, "code", code.c_str());
    if (virtualKey) cJSON_AddNumberToObject(p, "windowsVirtualKeyCode", virtualKey);
    if (!text.empty()) {
        cJSON_AddStringToObject(p, "text", text.c_str());
        cJSON_AddStringToObject(p, "unmodifiedText", text.c_str());
    }
    return ok(pageCall("Input.dispatchKeyEvent", p));
}

}  // namespace

CallResult CallResult::createSuccessResult(const char* text) {
    CallResult r;
    // A null text and an empty one differ: null reaches the page as null, the empty text as "".
    r.m_status = kSuccess;
    r.m_hasText = text != nullptr;
    if (text) r.m_text = text;
    return r;
}

CallResult CallResult::createFailureResult(int status, const char* text) {
    CallResult r;
    // A failure given the success status becomes kNotAvailable, so the page's promise is still
    // rejected.
    r.m_status = status == kSuccess ? kNotAvailable : status;
    r.m_hasText = text != nullptr;
    if (text) r.m_text = text;
    return r;
}

ScriptableObject::~ScriptableObject() = default;
void ScriptableObject::browserGone(BrowserWindowProxy*) {}
BrowserWindowProxy::~BrowserWindowProxy() = default;
BrowserProxy::~BrowserProxy() = default;

// One proxy serves all callers and they must not delete it. Switching availability off affects
// later calls here, not windows already open.
BrowserProxy* kvedGetBrowserProxy() {
    static HostBrowserProxy proxy;
    if (!settings().available) return nullptr;
    return &proxy;
}

void draxelResetBrowsers() {
    // Windows a module left open: their browsers end here, whatever the module thought.
    std::vector<HostBrowserWindow*> left;
    // The windows are collected first, because deleting one erases its entry from the very list
    // being walked.
    for (auto& core : liveCores())
        if (core->proxy) left.push_back(core->proxy);
    for (HostBrowserWindow* w : left) delete w;
    liveCores().clear();
    // Puts all choices back to their defaults and empties the list of started browsers and the
    // last error.
    settings() = Settings();
}

namespace draxel_host {

void setBrowserHeadless(std::optional<bool> headless) { settings().headless = headless; }
void setBrowserProgram(const std::string& program) { settings().program = program; }
void setBrowserAvailable(bool available) { settings().available = available; }

std::vector<BrowserRecord> liveBrowsers() {
    std::vector<BrowserRecord> out;
    for (auto& core : liveCores())
        if (core->process) out.push_back({core->process->pid(), core->process->profileFolder(), core->headless});
    return out;
}

std::vector<BrowserRecord> startedBrowsers() { return settings().started; }
std::string lastBrowserError() { return settings().lastError; }

// Makes the same choice as creating a window, without starting anything. The mode is answered even
// if no program is found.
bool browserWouldBeHeadless() {
    std::string program;
    bool headless = true;
    chooseBrowser(program, headless);
    return headless;
}

// The wait also ends when the page goes, so the second test tells a loaded page from a lost one.
bool pageWaitLoaded(int timeoutMs) {
    auto core = newestPage();
    if (!core) return false;
    return waitUntil([&] { return core->loaded || core->gone; }, Clock::now() + std::chrono::milliseconds(timeoutMs),
                     true) &&
           !core->gone;
}

// Waits until the page is loaded with no request open, lets two frames pass, then looks again. If
// requests started or host calls came meanwhile, say 4 before and 5 after, another round begins.
// All rounds share one deadline.
bool pageSettle(int timeoutMs) {
    auto core = newestPage();
    if (!core) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (!waitUntil([&] { return core->gone || (core->loaded && core->inflight.empty()); }, deadline, true) ||
            core->gone)
            return false;
        const int calls = core->bridgeCalls;
        std::string ignored;
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0 ||
            !pageEval("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))", &ignored,
                      nullptr, left))
            return false;
        if (core->loaded && core->inflight.empty() && calls == core->bridgeCalls) return true;
    }
}

// Can fail in three ways: no answer, an error from the browser, or an exception in the script. A
// promise is awaited and its value returned. Both out pointers may be null, and resultJson is left
// untouched on failure.
bool pageEval(const std::string& expression, std::string* resultJson, std::string* error, int timeoutMs) {
    cJSON* p = cJSON_CreateObject();
    cJSON_AddStringToObject(p, "expression", expression.c_str());
    cJSON_AddBoolToObject(p, "awaitPromise", true);
    cJSON_AddBoolToObject(p, "returnByValue", true);
    Json answer = pageCall("Runtime.evaluate", p, timeoutMs);
    if (!answer) {
        if (error) *error = "no page, or the page did not answer in time";
        return false;
    }
    const cJSON* result = member(answer.get(), "result");
    if (const cJSON* e = member(answer.get(), "error")) {
        if (error) *error = stringMember(e, "message");
        return false;
    }
    if (const cJSON* exception = member(result, "exceptionDetails")) {
        if (error) {
            std::string text = stringMember(member(exception, "exception"), "description");
            *error = text.empty() ? stringMember(exception, "text") : text;
        }
        return false;
    }
    const cJSON* value = member(member(result, "result"), "value");
    // An expression without a value, such as undefined, also reads as "null".
    if (resultJson) *resultJson = value ? printJson(value) : "null";
    return true;
}

bool pageClick(double x, double y) {
    return mouse("mouseMoved", x, y, 0) && mouse("mousePressed", x, y, 1) && mouse("mouseReleased", x, y, 1);
}

// From 0 to 100 in 4 steps the pointer visits 25, 50, 75 and 100. The last step lands exactly on
// the target, so the release happens where the pointer already is. A step count below 1 counts as
// 1.
bool pageDrag(double fromX, double fromY, double toX, double toY, int steps) {
    if (!mouse("mouseMoved", fromX, fromY, 0) || !mouse("mousePressed", fromX, fromY, 1)) return false;
    steps = std::max(1, steps);
    // A hand moves at most once a frame: each move is drawn before the next one comes.
    const char* frame = "new Promise(r => requestAnimationFrame(() => r(1)))";
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        if (!mouse("mouseMoved", fromX + (toX - fromX) * t, fromY + (toY - fromY) * t, 1) ||
            !pageEval(frame, nullptr, nullptr))
            return false;
    }
    return mouse("mouseReleased", toX, toY, 1);
}

bool pageType(const std::string& utf8Text) {
    // One key for each character.
    for (const wchar_t c : widen(utf8Text)) {
        const std::string ch = narrow(KvString(1, c));
        // The text goes with keyDown alone; sending it with keyUp as well is not needed to enter
        // the character.
        if (!key("keyDown", ch, "", 0, ch) || !key("keyUp", ch, "", 0, "")) return false;
    }
    return true;
}

bool pagePressKey(const std::string& name) {
    struct Key {
        const char* name;
        int virtualKey;
        const char* text;
    };
    static const Key keys[] = {{"Enter", 13, "\r"}, {"Tab", 9, ""}, {"Escape", 27, ""}, {"Backspace", 8, ""}};
    for (const Key& k : keys)
        if (name == k.name) return key("keyDown", k.name, k.name, k.virtualKey, k.text) && key("keyUp", k.name, k.name, k.virtualKey, "");
    return false;
}

namespace {
std::string screenshotPng() {
    cJSON* p = cJSON_CreateObject();
    cJSON_AddStringToObject(p, "format", "png");
    // Without a page or an answer, the lookups run through null and the result is an empty string,
    // which both callers take as failure.
    Json answer = pageCall("Page.captureScreenshot", p);
    return base64Decode(stringMember(member(answer.get(), "result"), "data"));
}
}  // namespace

bool pageScreenshotRgba(std::vector<uint8_t>& rgba, int& width, int& height) {
    const std::string png = screenshotPng();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png.empty() || !png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
    // Chosen after the header is read and before the size is computed, since the size depends on
    // it: four bytes a pixel, so 2 by 3 pixels need 24 bytes.
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

// The picture is taken before the file is opened, so a failed capture leaves an existing file as
// it was.
bool pageScreenshot(const std::string& pngPath, std::string* error) {
    const std::string png = screenshotPng();
    if (png.empty()) {
        if (error) *error = "the page gave no picture";
        return false;
    }
    std::ofstream out(pngPath, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    if (!out) {
        if (error) *error = "cannot write " + pngPath;
        return false;
    }
    return true;
}

// The top document's last address, with its fragment; empty without a page or before the first
// document arrives.
std::string pageUrl() {
    auto core = newestPage();
    return core ? core->mainFrameUrl : std::string();
}

}  // namespace draxel_host
