// The application-wide facilities every area reaches: the product registry key.

#include "draxel/host_app.h"

KvString kvHostProductRegistryKey() { return L"Software\\Draxel\\R1.0"; }
