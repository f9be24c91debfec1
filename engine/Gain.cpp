/*
 * Scales 16-bit samples in 32-bit integer arithmetic, clamping before narrowing.
 */
#include "engine/Gain.h"

int32_t GainForSlider(int position) {
    return static_cast<int32_t>(position / 50.0 * 255.0);
}

void ApplyGain(int16_t* samples, long count, int32_t gain) {
    for (long i = 0; i < count; ++i) {
        // Adding 128 rounds to nearest: gain 255 on 100 gives 25628 >> 8 = 100, not 99.
        int32_t v = (gain * static_cast<int32_t>(samples[i]) + 128) >> 8;
        if (v < -32768) {
            v = -32768;
        } else if (v > 32767) {
            v = 32767;
        }
        samples[i] = static_cast<int16_t>(v);
    }
}
