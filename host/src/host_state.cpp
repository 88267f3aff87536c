#include "host_state.h"

#include <algorithm>
#include <cwctype>

namespace draxel_host {

State& state() {
    static State s;
    return s;
}

void record(const KvString& event) {
    State& s = state();
    std::lock_guard lock(s.eventsMutex);
    s.events.push_back(event);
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

// Queued answers come first, then the source if one is set. An empty optional means nobody has an
// answer, which differs from an answer that is an empty string.
std::optional<KvString> nextAnswer() {
    State& s = state();
    if (!s.answers.empty()) {
        KvString a = s.answers.front();
        s.answers.pop_front();
        return a;
    }
    if (s.answerSource) return s.answerSource();
    return std::nullopt;
}

KvString lower(const KvString& s) {
    KvString out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](wchar_t c) { return std::towlower(c); });
    return out;
}

std::string narrow(const KvString& s) {
    std::string out;
    out.reserve(s.size());
    for (wchar_t c : s) {
        uint32_t cp = static_cast<uint32_t>(c);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

KvString widen(const std::string& s) {
    KvString out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out += L'?'; ++i; continue; }
        if (i + extra >= s.size() && extra > 0) {
            out += L'?';  // truncated sequence
            break;
        }
        ++i;
        for (int k = 0; k < extra; ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        out += static_cast<wchar_t>(cp);
    }
    return out;
}

}  // namespace draxel_host
