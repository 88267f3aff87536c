#pragma once
// The host's embedded browser: windows that show a web page inside a host window, objects of
// the host that the page's script can call, and functions of the page that the host calls.
//
// The page reaches an object registered under NAME through the host's script object:
//
//     const object = window.draxelHost.object("NAME");
//     object.call("method", argumentText)   // a promise per call
//         .then(answerText => ...)          // the object's answer text, or null for none
//         .catch(error => error.status);    // the object's failure status
//
// Calls reach the object on the host's main thread, one at a time, with the calling document
// described by a CallContext (null when the call does not come from the window's own top
// document). Links and navigations of the page to web addresses do not leave the page: they
// go to the window's external-link handler (none: they are dropped).

#include <functional>
#include <string>

#include "draxel/window_handle.h"
#include "draxel/kv_core.h"

namespace Morvane::BrowserComponents {

class BrowserWindowProxy;

// The answer to one call of the page.
class DRAXEL_API CallResult {
public:
    enum Status : int {
        kSuccess = 0,
        kInvalidArgument = 1,  // the argument is not what the method takes
        kNotAvailable = 2,     // no such method, or nothing to answer it with
    };
    // text: UTF-8 JSON of the answer, or null for a call that answers nothing.
    static CallResult createSuccessResult(const char* text);
    static CallResult createFailureResult(int status, const char* text);

    bool succeeded() const { return m_status == kSuccess; }
    int status() const { return m_status; }
    bool hasText() const { return m_hasText; }
    const std::string& text() const { return m_text; }

private:
    int m_status = kSuccess;
    bool m_hasText = false;
    std::string m_text;
};

// Where a call of the page comes from.
struct CallContext {
    BrowserWindowProxy* window = nullptr;
    std::string documentUrl;  // the calling document's address, as the browser has it
};

class DRAXEL_API ScriptableObject {
public:
    virtual ~ScriptableObject();
    // One call of the page: context (a CallContext, or null), method name and argument text,
    // both UTF-8.
    virtual CallResult call(void* context, const char* method, const char* argument) = 0;
    // Told when the browser of a window it served went away without being closed (it
    // crashed or its window was closed); the window's parent is then sent WM_CLOSE.
    virtual void browserGone(BrowserWindowProxy* window);
};

// Answers the object that serves the calls of a window, or null when the window has none.
using ScriptableObjectFactory = ScriptableObject* (*)(BrowserWindowProxy* window);

class DRAXEL_API BrowserWindowProxy {
public:
    virtual ~BrowserWindowProxy();
    virtual void setUserData(const wchar_t* key, void* data) = 0;
    virtual void* getUserData(const wchar_t* key) const = 0;
    // Calls of the page to the object named name go to what the factory answers.
    virtual bool registerScriptableObject(const wchar_t* name, ScriptableObjectFactory factory) = 0;
    // Loads another address; false when the browser is gone.
    virtual bool navigateTo(const wchar_t* address) = 0;
    // Calls the page's global function with the argument (JSON text, or null for none) and
    // does not wait; completion must be null. False when the browser is gone or the name is
    // not a plain identifier.
    virtual bool invokeAsync(const wchar_t* functionName, const char* argumentJson, void* completion) = 0;
    // The host window that holds the page (a child of the parent given at creation); null once
    // the browser has gone.
    virtual KvWindowHandle getWindow() const = 0;
    // Where the page's links to web addresses go instead of the page.
    virtual void setExternalLinkHandler(std::function<void(const std::wstring& address)> handler) = 0;
};

class DRAXEL_API BrowserProxy {
public:
    virtual ~BrowserProxy();
    // A browser window in the parent, loading the address; null when the browser cannot be
    // started.
    virtual BrowserWindowProxy* createBrowserWindow(KvWindowHandle parent, const wchar_t* address) = 0;
};

}  // namespace Morvane::BrowserComponents

// The host's browser factory; null when the host has no browser.
DRAXEL_API Morvane::BrowserComponents::BrowserProxy* kvedGetBrowserProxy();
