#pragma once
// Host internals of the selection prompt: what each prompt asked and answered, and the
// answers that pick objects (their handles, separated by spaces).

#include <cstddef>
#include <vector>

#include "draxel/selection_prompt.h"

namespace draxel_host {

struct SelectionPromptRecord {
    KvString text;  // as shown
    std::vector<KvEdSelectionFilter::Entry> filter;
    bool rejectLocked = false;
    int status = RTCAN;
    std::vector<KvDbObjectId> selected;  // what the prompt answered
    size_t filteredOut = 0;              // picked, but not of a kind the filter takes
    size_t onLockedLayers = 0;           // picked, but rejected on a locked layer
};
std::vector<SelectionPromptRecord> selectionPrompts();
bool objectsOfAnswer(const KvString& answer, std::vector<KvDbObjectId>& ids);
KvString selectionAnswer(const std::vector<KvDbObjectId>& ids);

}  // namespace draxel_host
