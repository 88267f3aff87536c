#pragma once
// The selection prompt: the user selects objects of the current drawing, through a filter of
// the kinds of object wanted. Main thread only.
//
// One answer is the whole selection (the user picks, then presses Enter): object handles
// separated by spaces or commas, "All" (every entity of the current space), "Last" (its newest
// entity), or Enter for nothing; only entities of the current space can be picked. Objects the filter does not take are left out ("1 was
// filtered out."), and so are objects on locked layers when the prompt rejects them ("1 was
// on a locked layer."); "^C" cancels. Anything else is an invalid selection, asked again.

#include "draxel/db.h"

// Group code of an object's kind in a filter: the DXF name of its class ("LINE",
// "GEOMAPIMAGE").
constexpr int RTDXF0 = 5020;

class DRAXEL_API KvEdSelectionFilter {
public:
    struct Entry {
        int code;
        KvString value;
    };
    // Adds a condition every selected object must meet. RTDXF0 takes DXF names, several
    // separated by commas, compared without regard to case. eNotImplementedYet for another
    // code (the filter is left as it was).
    Drxl::ErrorStatus addFilter(int code, const KvString& value);
    const KvArray<Entry>& entries() const { return m_entries; }
    bool accepts(const KvDbObject* object) const;

private:
    KvArray<Entry> m_entries;
};

class DRAXEL_API KvEdSelectionResult {
public:
    KvEdSelectionResult() = default;
    KvEdSelectionResult(int status, const KvArray<KvDbObjectId>& ids) : m_status(status), m_ids(ids) {}
    // RTNORM (also when nothing was selected), RTCAN, or RTERROR for input the host could not
    // take.
    int status() const { return m_status; }
    // In the order selected, each once.
    const KvArray<KvDbObjectId>& objectIds() const { return m_ids; }

private:
    int m_status = RTCAN;
    KvArray<KvDbObjectId> m_ids;
};

class DRAXEL_API KvEdPromptSelection {
public:
    // Shown, followed by ": ", instead of "Select objects".
    void setMessageForAdding(const KvString& message) { m_message = message; }
    const KvString& messageForAdding() const { return m_message; }
    void setRejectObjectsOnLockedLayers(bool reject) { m_rejectLocked = reject; }
    bool rejectObjectsOnLockedLayers() const { return m_rejectLocked; }
    KvEdSelectionResult getSelection(const KvEdSelectionFilter* filter = nullptr) const;

private:
    KvString m_message = L"\nSelect objects";
    bool m_rejectLocked = false;
};
