#pragma once
// Takes mains hum out of one lane: finds from the spectrum whether 50 Hz or 60 Hz hum with its
// harmonics is there (each harmonic standing well above the spectrum just beside it, second
// after second), and then cuts each harmonic up to 1 kHz with a narrow notch, leaving the
// voice between them. Until hum is found, nothing is changed. One thread.
#include <vector>

class HumFilter {
public:
    static constexpr int kHarmonics = 20;

    explicit HumFilter(int sampleRate);

    // Mono samples, in place.
    void Process(float* samples, int frames);

    // The mains frequency found (50 or 60), 0 while none was found.
    int MainsHz() const { return mainsHz_; }

private:
    struct Notch {
        double b0, b1, b2, a1, a2;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    void Analyse();
    double Power(double frequencyHz) const;
    void BuildNotches(int mainsHz);

    int sampleRate_;
    int decimation_;
    int analysisRate_;
    double decimatedSum_ = 0.0;
    int decimatedFill_ = 0;
    std::vector<float> block_; // a second of decimated samples
    int candidateHz_ = 0;
    int candidateSeconds_ = 0;
    int mainsHz_ = 0;
    std::vector<Notch> notches_;
};
