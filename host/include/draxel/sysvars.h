#pragma once
// System variables: typed values by name, read with kvedGetVar and changed through the
// variables dictionary, with change notifications to the editor reactors.

#include <functional>
#include <optional>

#include "draxel/ge.h"
#include "draxel/kv_core.h"
#include "draxel/rx.h"

// One typed value (the host's result buffer).
struct KvResBuf {
    int restype = 0;  // RTSHORT, RTLONG, RTREAL, RTSTR, RT3DPOINT
    int16_t rint = 0;
    int32_t rlong = 0;
    double rreal = 0;
    KvGePoint3d rpoint;
    KvString rstring;

    static KvResBuf ofShort(int16_t v) { KvResBuf r; r.restype = RTSHORT; r.rint = v; return r; }
    static KvResBuf ofLong(int32_t v) { KvResBuf r; r.restype = RTLONG; r.rlong = v; return r; }
    static KvResBuf ofReal(double v) { KvResBuf r; r.restype = RTREAL; r.rreal = v; return r; }
    static KvResBuf ofString(const KvString& v) { KvResBuf r; r.restype = RTSTR; r.rstring = v; return r; }
};

// Reads a variable; RTNORM on success, RTERROR for an unknown name.
DRAXEL_API int kvedGetVar(const wchar_t* name, KvResBuf* value);
// Sets a variable; RTNORM on success, RTERROR for an unknown or read-only name or a value
// of the wrong type.
DRAXEL_API int kvedSetVar(const wchar_t* name, const KvResBuf* value);

class DRAXEL_API KvRxVariable : public KvRxObject {
public:
    KvRxVariable(const KvString& name, KvResBuf value, bool readOnly);
    const KvString& name() const { return m_name; }
    bool isReadOnly() const { return m_readOnly; }
    const KvResBuf& value() const;
    // Sets the value, notifying the editor reactors; owner is the setting module (may be null).
    // Answers RTNORM when the host accepted the value.
    int setValue(const KvResBuf& value, void* owner = nullptr);

    // Host internals: set without notification or read-only check.
    void forceValue(const KvResBuf& value);
    // Host internals: a variable whose value belongs to a drawing or a viewport reads and
    // writes it through these (set answers whether the value was taken).
    struct Binding {
        std::function<KvResBuf()> get;
        std::function<bool(const KvResBuf&)> set;
    };
    void bind(Binding binding) { m_binding = std::move(binding); }

private:
    KvString m_name;
    mutable KvResBuf m_value;
    bool m_readOnly;
    Binding m_binding;
};

class DRAXEL_API KvRxVariablesDictionary : public KvRxObject {
public:
    static KvRxVariablesDictionary* get();
    // The variable of that name (case-insensitive), or null.
    KvRxVariable* getVariable(const KvString& name) const;
    // Adds a variable (the host's own set, or a test's); answers the new or existing one.
    KvRxVariable* addVariable(const KvString& name, KvResBuf initial, bool readOnly = false);
    KvArray<KvString> names() const;
};

// The process's main module handle, the owner passed when the module sets variables.
DRAXEL_API void* kvrxMainModuleHandle();
