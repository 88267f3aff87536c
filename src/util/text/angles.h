#pragma once
// Degree and radian factors, so every conversion in the module rounds the same way.

#include <numbers>

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
