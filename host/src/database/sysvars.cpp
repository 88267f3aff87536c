// System variables and their change notifications.

#include <map>

#include "runtime_state.h"
#include "sysvars_internal.h"
#include "platform/letter_case.h"
#include "undo_internal.h"

using namespace draxel_host;

namespace {

// Holds the system variables in one table for the whole process and tells the editor reactors when
// they change. kvedSetVar leads to KvRxVariable::setValue, which announces the change, checks it,
// stores the value or passes it to the variable's binding, and announces the outcome. A bound
// variable is read afresh through its binding, so its stored value is just the last one seen.
// installSystemVariables has to run before the standard names can be found, and setSysVarForced is
// the host's way past the read-only mark.
struct VarTable {
    std::map<KvString, std::unique_ptr<KvRxVariable>> vars;  // by lower-case name
};

VarTable& table() {
    static VarTable t;
    return t;
}

void notifyChanged(const KvString& name, bool success) {
    // Runs over a snapshot so that a reactor may add or remove reactors during the call.
    for (KvEditorReactor* r : editorReactors().snapshot()) r->sysVarChanged(name.c_str(), success);
}

}  // namespace

KvRxVariable::KvRxVariable(const KvString& name, KvResBuf value, bool readOnly)
    : m_name(name), m_value(std::move(value)), m_readOnly(readOnly) {}

const KvResBuf& KvRxVariable::value() const {
    // The result is a reference to the variable's own storage, which the next read of a bound
    // variable overwrites; copy it to keep it.
    if (m_binding.get) m_value = m_binding.get();
    return m_value;
}

// Checks neither the type nor the read-only mark and tells no reactor; setSysVarForced sends the
// notice itself.
void KvRxVariable::forceValue(const KvResBuf& value) {
    if (m_binding.set) {
        m_binding.set(value);
    } else {
        m_value = value;
    }
}

int KvRxVariable::setValue(const KvResBuf& value, void*) {
    // Sent even for a change that is then refused; the sysVarChanged that follows carries the
    // outcome.
    for (KvEditorReactor* r : editorReactors().snapshot()) r->sysVarWillChange(m_name.c_str());
    // The type must be the one already held: a real 1.0 is refused for a variable that holds a
    // short.
    bool ok = !m_readOnly && value.restype == m_value.restype;
    // The drawing's current-location display is taken back with the step that changed it.
    if (ok && platform::sameTextNoCase(m_name, L"geolocatemode") && !m_binding.set && m_value.rint != value.rint) {
        // Recorded before the new value is stored, while m_value is still the old one. The
        // variable is looked up by name on undo because installSystemVariables may have replaced
        // the object. Going back through setValue records the opposite change, which is what redo
        // then applies.
        recordHostChange(kvdbWorkingDatabase(), [name = m_name, old = m_value] {
            if (KvRxVariable* v = KvRxVariablesDictionary::get()->getVariable(name)) v->setValue(old, nullptr);
        });
    }
    if (ok && m_binding.set) {
        ok = m_binding.set(value);
    } else if (ok) {
        m_value = value;
    }
    // The single-document switch is announced under its internal name.
    notifyChanged(platform::sameTextNoCase(m_name, L"sdi") ? KvString(L"*SDI") : m_name, ok);
    return ok ? RTNORM : RTERROR;
}

KvRxVariablesDictionary* KvRxVariablesDictionary::get() {
    static KvRxVariablesDictionary dict;
    return &dict;
}

KvRxVariable* KvRxVariablesDictionary::getVariable(const KvString& name) const {
    auto it = table().vars.find(lower(name));
    return it == table().vars.end() ? nullptr : it->second.get();
}

KvRxVariable* KvRxVariablesDictionary::addVariable(const KvString& name, KvResBuf initial, bool readOnly) {
    auto& slot = table().vars[lower(name)];
    // An existing variable wins: its value and read-only mark stay, and the arguments are ignored.
    if (!slot) slot = std::make_unique<KvRxVariable>(name, std::move(initial), readOnly);
    return slot.get();
}

KvArray<KvString> KvRxVariablesDictionary::names() const {
    KvArray<KvString> out;
    // Gives the names as they were spelled when added, not the lower-case keys.
    for (auto& [k, v] : table().vars) out.push_back(v->name());
    return out;
}

int kvedGetVar(const wchar_t* name, KvResBuf* value) {
    if (!name || !value) return RTERROR;
    KvRxVariable* v = KvRxVariablesDictionary::get()->getVariable(name);
    if (!v) return RTERROR;
    *value = v->value();
    return RTNORM;
}

int kvedSetVar(const wchar_t* name, const KvResBuf* value) {
    if (!name || !value) return RTERROR;
    KvRxVariable* v = KvRxVariablesDictionary::get()->getVariable(name);
    if (!v) return RTERROR;
    return v->setValue(*value, nullptr);
}

void* kvrxMainModuleHandle() {
    // Only the address matters: it is unique and the same for the whole run.
    static int mainModule;
    return &mainModule;
}

void draxel_host::installSystemVariables() {
    // Destroys the old variables with their bindings, so pointers from getVariable go stale and
    // draxelBindDrawingVariables has to run again afterwards.
    table().vars.clear();
    auto* d = KvRxVariablesDictionary::get();
    // The kind of value given here also fixes the type that setValue will accept for the variable.
    d->addVariable(L"GEOMAPMODE", KvResBuf::ofShort(0));
    d->addVariable(L"GEOLOCATEMODE", KvResBuf::ofShort(0));
    d->addVariable(L"GEOMARKPOSITIONSIZE", KvResBuf::ofReal(1.0));
    d->addVariable(L"GEOLATLONGFORMAT", KvResBuf::ofShort(1));
    d->addVariable(L"EXPERT", KvResBuf::ofShort(0));
    d->addVariable(L"TILEMODE", KvResBuf::ofShort(1));
    d->addVariable(L"CVPORT", KvResBuf::ofShort(2));
    d->addVariable(L"SDI", KvResBuf::ofShort(0));
    d->addVariable(L"BLOCKEDITOR", KvResBuf::ofShort(0), true);
    d->addVariable(L"CMDECHO", KvResBuf::ofShort(1));
    d->addVariable(L"CMDACTIVE", KvResBuf::ofShort(0), true);
    d->addVariable(L"ANGBASE", KvResBuf::ofReal(0.0));
    d->addVariable(L"ANGDIR", KvResBuf::ofShort(0));
    d->addVariable(L"DBMOD", KvResBuf::ofShort(0), true);
    d->addVariable(L"LUNITS", KvResBuf::ofShort(2));
    d->addVariable(L"LUPREC", KvResBuf::ofShort(4));
    d->addVariable(L"AUNITS", KvResBuf::ofShort(0));
    d->addVariable(L"AUPREC", KvResBuf::ofShort(0));
    d->addVariable(L"INSUNITS", KvResBuf::ofShort(6));
    d->addVariable(L"MEASUREMENT", KvResBuf::ofShort(1));
    d->addVariable(L"CLAYER", KvResBuf::ofString(L"0"));
    d->addVariable(L"PICKFIRST", KvResBuf::ofShort(1));
}

int draxel_host::setSysVarForced(const KvString& name, const KvResBuf& value) {
    KvRxVariable* v = KvRxVariablesDictionary::get()->getVariable(name);
    if (!v) {
        // An unknown name becomes a new writable variable whose type is that of this value.
        KvRxVariablesDictionary::get()->addVariable(name, value);
        return RTNORM;
    }
    if (v->isReadOnly()) {
        // Past the read-only mark there is no type check, so the caller must pass the right type.
        v->forceValue(value);
        for (KvEditorReactor* r : editorReactors().snapshot())
            r->sysVarChanged(v->name().c_str(), true);
        return RTNORM;
    }
    // A writable variable takes the normal path, so a value of the wrong type still gives RTERROR
    // here.
    return v->setValue(value, nullptr);
}
