#pragma once
// Testing API of the prompts: what each prompt asked, beside the transcript's text.

#include <optional>
#include <vector>

#include "draxel/ge.h"
#include "draxel/kv_core.h"

namespace draxel_testing {

struct PromptRecord {
    KvString kind;  // "point", "corner", "angle", "integer", "real" or "keyword"
    KvString text;  // as shown, with the default when there is one
    std::optional<KvGePoint3d> basePoint;  // current UCS
    bool dashed = false;                   // the rubber band from the base point is dashed
    KvString keywords;                     // as given to kvedInitGet
    std::optional<double> defaultValue;    // what Enter answers (radians for an angle)
};
// Every prompt asked since the host started (or the last clear), in order.
DRAXEL_API std::vector<PromptRecord> promptsAsked();
DRAXEL_API void clearPromptsAsked();

}  // namespace draxel_testing
