#pragma once
// The location service: the computer's position from the location sensor.

// Deletes the location service when it exists; creates nothing.
void destroyLocationService();
