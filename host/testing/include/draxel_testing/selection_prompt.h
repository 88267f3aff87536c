#pragma once
// Testing API of the selection prompt: what each one asked and what it answered. The user's
// answers are the prompt answers (queueAnswers): handles, "All", "Last", Enter or "^C".

#include <vector>

#include "draxel/selection_prompt.h"

namespace draxel_testing {

struct SelectionPromptRecord {
    KvString text;  // as shown
    std::vector<KvEdSelectionFilter::Entry> filter;
    bool rejectLocked = false;
    int status = RTCAN;
    std::vector<KvDbObjectId> selected;  // what the prompt answered
    size_t filteredOut = 0;              // picked, but not of a kind the filter takes
    size_t onLockedLayers = 0;           // picked, but rejected on a locked layer
};
// Every selection prompt since the host started, in order.
DRAXEL_API std::vector<SelectionPromptRecord> selectionPrompts();

// The objects of the current drawing that a selection answer ("12 15", "All", "Last") names,
// in order, before any filter; false when the answer is no selection.
DRAXEL_API bool objectsOfAnswer(const KvString& answer, std::vector<KvDbObjectId>& ids);

// The handle answer that selects these objects ("12 15").
DRAXEL_API KvString selectionAnswer(const std::vector<KvDbObjectId>& ids);

}  // namespace draxel_testing
