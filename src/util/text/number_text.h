#pragma once
// Numbers as text that reads back as the same double: the shortest round-trip form, never cut
// and never longer than its fixed buffer ("1e+100", "-33.8568", "inf", "nan"). Any thread.

#include <string>

#include "draxel/kv_core.h"

std::string numberToText(double value);
KvString numberToWide(double value);
