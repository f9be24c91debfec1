#pragma once
// Where each side's span goes beside the mix: the microphone's and the system sound's span,
// signed 16-bit at the encoder's rate and layout, exactly as the mixer takes them (after the
// gains and the call's clean-up). The side track files take them (OutputSet); tests collect them.
#include "engine/FfmpegPtr.h"

class ISideSpans {
public:
    virtual ~ISideSpans() = default;
    // One span of each side, the same length; the frames stay the caller's, unchanged.
    virtual void PushSides(const AVFrame* microphone, const AVFrame* system) = 0;
    // No more spans: whatever is still held goes out.
    virtual void EndSides() = 0;
};
