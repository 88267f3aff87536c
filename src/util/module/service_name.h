#pragma once
// The name the module registers as a host service while it is loaded; code that must know
// whether the module is up asks the host for it.

namespace mappix {

inline constexpr const wchar_t* kServiceName = L"Mappix";

}  // namespace mappix
