#pragma once
// What the module exports to the host and to other modules; everything else is hidden.
#define MAPPIX_EXPORT __attribute__((visibility("default")))
