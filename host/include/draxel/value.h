#pragma once
// A value the host shows in its user interface (tooltips, property rows): empty, a text or a
// real number, shown as text.

#include "draxel/kv_core.h"

class DRAXEL_API KvValue {
public:
    enum DataType : int { kUnknown = 0, kDouble = 1, kString = 2 };

    KvValue() = default;
    explicit KvValue(const KvString& text) { set(text); }

    void set(const KvString& text);
    void set(double value);
    DataType dataType() const { return m_type; }
    // The text the host shows: the text itself, a real in its shortest exact form, or empty.
    KvString format() const;

private:
    DataType m_type = kUnknown;
    KvString m_text;
    double m_real = 0;
};
