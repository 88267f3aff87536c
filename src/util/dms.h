#pragma once
// Degrees as degrees, minutes and seconds.

// Splits |angle| (decimal degrees) into whole degrees, whole minutes and seconds; seconds
// within 1e-6 of 60 carry into the minutes, and 60 minutes into the degrees. The sign is
// dropped: callers print the hemisphere.
void degreesToDms(double angle, int& degrees, int& minutes, double& seconds);
