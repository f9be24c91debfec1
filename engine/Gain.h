#pragma once
// Gains of the two sources: slider positions as factors in 1/256 units, applied to samples.
#include <cstdint>

// Gain of a slider at its middle position: unity, in 1/256 units.
inline constexpr int32_t kUnityGain = 255;

// A slider position (1..100) as a gain in 1/256 units: trunc(position / 50 x 255); 1 gives
// 5, 50 gives 255, 100 gives 510.
int32_t GainForSlider(int position);

// Multiplies each sample by gain / 256 with rounding, saturating at -32768 and 32767.
void ApplyGain(int16_t* samples, long count, int32_t gain);
