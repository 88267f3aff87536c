#pragma once
// Marks the module's outside interface: everything else in Mappix.pgx is hidden.

#define MAPPIX_EXPORT __attribute__((visibility("default")))
