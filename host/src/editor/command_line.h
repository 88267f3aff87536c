#pragma once
// Host internals of the command line: the answers waiting for prompts, the keywords set for
// the next prompt, the last keyword typed, the pick-first selection, and "CMDACTIVE".

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "draxel/db.h"
#include "draxel/kv_core.h"

namespace draxel_host {

struct CommandLine {
    std::deque<KvString> answers;
    std::function<std::optional<KvString>()> answerSource;
    KvString initGetKeywords;
    int initGetFlags = 0;
    KvString lastKeyword;
    std::vector<KvDbObjectId> pickfirst;
};

CommandLine& commandLine();
// The next answer queued, else the answer source's; none when neither has one.
std::optional<KvString> nextAnswer();

// Sets or clears a bit of "CMDACTIVE" (read-only to modules), without notification.
void setCommandActiveBit(int bit, bool on);
// The "CMDACTIVE" bit of a script running the session.
constexpr int kCommandActiveScript = 0x20;

}  // namespace draxel_host
