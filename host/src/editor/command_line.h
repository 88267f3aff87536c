#pragma once
// Host internals of the command line: the answers waiting for prompts, the keywords set for
// the next prompt, the last keyword typed, the pick-first selection, and "CMDACTIVE".

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "draxel/db.h"
#include "draxel/ge.h"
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

// What a prompt asked (the kinds "point", "corner", "angle", "integer", "real", "keyword").
struct PromptRecord {
    KvString kind;
    KvString text;                         // as shown, with the default when there is one
    std::optional<KvGePoint3d> basePoint;  // current UCS
    bool dashed = false;                   // the rubber band from the base point is dashed
    KvString keywords;                     // as given to kvedInitGet
    std::optional<double> defaultValue;    // what Enter answers (radians for an angle)
};
std::vector<PromptRecord> promptsAsked();
void clearPromptsAsked();

// Sets or clears a bit of "CMDACTIVE" (read-only to modules), without notification.
void setCommandActiveBit(int bit, bool on);
// The "CMDACTIVE" bit of a script running the session.
constexpr int kCommandActiveScript = 0x20;

}  // namespace draxel_host
