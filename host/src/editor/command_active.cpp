// "CMDACTIVE": what is running in the host. Bit 0x1 while a command runs, bit 0x20 while a
// script runs the session.

#include "command_line.h"
#include "draxel/sysvars.h"

using namespace draxel_host;

void draxel_host::setCommandActiveBit(int bit, bool on) {
    KvRxVariable* v = KvRxVariablesDictionary::get()->getVariable(L"CMDACTIVE");
    if (!v) return;
    KvResBuf value = v->value();
    value.rint = static_cast<int16_t>(on ? (value.rint | bit) : (value.rint & ~bit));
    v->forceValue(value);
}
