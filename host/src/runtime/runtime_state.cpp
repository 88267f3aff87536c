/*
 * Keeps the one process-wide State and the ways events and transcript text enter it. Both paths
 * store the text and copy the listener under a lock, then call the copy unlocked, so a listener
 * may itself record or write without deadlock.
 */
#include "runtime_state.h"

#include "platform/utf8.h"

#include <algorithm>
#include <cwctype>

namespace draxel_host {

// Built on the first call; when several threads call at once, one builds it and the others wait.
State& state() {
    static State s;
    return s;
}

namespace {
std::function<void(const KvString&)> g_eventHook;  // under the events lock
}

void record(const KvString& event) {
    State& s = state();
    std::function<void(const KvString&)> hook;
    {
        std::lock_guard lock(s.eventsMutex);
        s.events.push_back(event);
        hook = g_eventHook;
    }
    if (hook) hook(event);
}

void writeTranscript(const KvString& text) {
    State& s = state();
    std::function<void(const KvString&)> sink;
    {
        std::lock_guard lock(s.transcriptMutex);
        s.transcript += text;
        sink = s.transcriptSink;
    }
    if (sink) sink(text);
}

KvString lower(const KvString& s) {
    KvString out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](wchar_t c) { return std::towlower(c); });
    return out;
}

std::string narrow(const KvString& s) { return platform::toUtf8(s); }
KvString widen(const std::string& s) { return platform::fromUtf8(s); }

void setEventHook(std::function<void(const KvString&)> hook) {
    std::lock_guard lock(state().eventsMutex);
    g_eventHook = std::move(hook);
}

}  // namespace draxel_host
