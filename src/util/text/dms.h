#pragma once
// Degrees as degrees, minutes and seconds.

// Splits |angle| (decimal degrees) into whole degrees, whole minutes and seconds; seconds
// within 1e-6 of 60 carry into the minutes, and 60 minutes into the degrees. The sign is
// dropped: callers print the hemisphere. An angle that is not a number or whose degrees do not
// fit an int is refused: false, and the outputs keep their values.
bool degreesToDms(double angle, int& degrees, int& minutes, double& seconds);
