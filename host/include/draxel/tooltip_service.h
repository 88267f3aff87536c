#pragma once
// The host's tooltip service: lays out a tooltip's title and rows as the text the cursor's
// tooltip shows. Input-point monitors hand it their data and put the text into their result.

#include <cstdint>

#include "draxel/kv_core.h"
#include "draxel/value.h"

struct KvEdToolTipRow {
    KvString label;
    KvValue value;
    int32_t flags = 0;
};

struct KvEdToolTipData {
    KvString title;
    KvArray<KvEdToolTipRow> rows;
};

class DRAXEL_API KvEdToolTipService {
public:
    virtual ~KvEdToolTipService();
    // The title on the first line, then one line per row, "label: value". False for data with
    // neither a title nor rows.
    virtual bool formatToolTip(const KvEdToolTipData& data, KvString& text) = 0;
};

// The host's tooltip service; null when the host offers none.
DRAXEL_API KvEdToolTipService* kvedGetToolTipService();
