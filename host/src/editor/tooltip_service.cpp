// Values shown in the user interface and the tooltip service, which records what it laid out.

#include <vector>

#include "draxel/editor.h"
#include "draxel/tooltip_service.h"
#include "tooltip_internal.h"

namespace {

// Shared by the service object and the host's test hooks, so what is laid out through one can be
// read through the other.
struct ToolTipServiceState {
    bool available = true;
    std::vector<KvEdToolTipData> formatted;
};

ToolTipServiceState& serviceState() {
    static ToolTipServiceState s;
    return s;
}

class HostToolTipService final : public KvEdToolTipService {
public:
    // A title "Line" with a row labelled "Color" and the text value "Red" gives "Line" and "Color:
    // Red" on two lines. Data with neither title nor rows is refused, leaving text untouched and
    // recording nothing.
    bool formatToolTip(const KvEdToolTipData& data, KvString& text) override {
        if (data.title.empty() && data.rows.empty()) return false;
        serviceState().formatted.push_back(data);
        KvString out = data.title;
        for (const KvEdToolTipRow& row : data.rows) {
            // Without a title the first row must not start with an empty line.
            if (!out.empty()) out += L"\n";
            out += row.label + L": " + row.value.format();
        }
        text = out;
        return true;
    }
};

}  // namespace

// Each setter clears the other kind's value, so no old number or text stays behind the new type.
void KvValue::set(const KvString& text) {
    m_type = kString;
    m_text = text;
    m_real = 0;
}

void KvValue::set(double value) {
    m_type = kDouble;
    m_text.clear();
    m_real = value;
}

KvString KvValue::format() const {
    switch (m_type) {
        case kString: return m_text;
        case kDouble: return kvutFormat(L"%.17q0", m_real);
        default: return KvString();
    }
}

KvEdToolTipService::~KvEdToolTipService() = default;

KvEdToolTipService* kvedGetToolTipService() {
    static HostToolTipService service;
    // Callers get null while the service is switched off and must check for it. The object is
    // static, so they must not delete it.
    return serviceState().available ? &service : nullptr;
}

// Also makes the service available again.
void draxelResetToolTipService() { serviceState() = ToolTipServiceState(); }

namespace draxel_host {

std::vector<KvEdToolTipData> toolTipsFormatted() { return serviceState().formatted; }
void setToolTipServiceAvailable(bool available) { serviceState().available = available; }

}  // namespace draxel_host
