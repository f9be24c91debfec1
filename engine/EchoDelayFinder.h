#pragma once
// Finds how late the microphone hears the system sound (the echo's delay through the room) by
// cross-correlating the two lanes: both are brought down to about 4 kHz and pre-emphasised
// (which sharpens the correlation of talk), and for every lag from 0 to kMaxDelayMs the
// product of the microphone with the system sound that lag earlier is summed, block by block,
// with a memory of a few seconds. A lag whose normalised correlation stands well above what
// two unrelated talkers give is the echo's delay (the room's direct path).
//
// A found delay is kept until another lag has won clearly for a while, so a pause or a stretch
// of double talk does not move it; a stream that was moved or restarted shows as a new lag
// winning, and the finder follows. One thread (the engine's worker).
#include <cstdint>
#include <optional>
#include <vector>

class EchoDelayFinder {
public:
    static constexpr int kMaxDelayMs = 500;
    // Rate the lanes are correlated at.
    static constexpr int kAnalysisRate = 4000;
    // Normalised correlation above which a lag is taken as the echo's (two unrelated talkers
    // stay under about 0.05 over the finder's memory).
    static constexpr double kFoundCorrelation = 0.12;

    explicit EchoDelayFinder(int sampleRate);

    // The next `frames` samples of each lane, mono, at the same instants.
    void Push(const float* microphone, const float* system, int frames);

    // The echo's delay in milliseconds, once one was found.
    std::optional<int> DelayMs() const { return found_; }
    // The normalised correlation of the best lag now (0..1).
    double Correlation() const { return bestCorrelation_; }

private:
    void AddSample(float microphone, float system);
    void EndBlock();
    void Decide();

    int decimation_;
    int lags_;
    int blockSamples_;
    // The decimator's running sums and pre-emphasis memory.
    double micSum_ = 0.0;
    double systemSum_ = 0.0;
    int decimatedFill_ = 0;
    double micLast_ = 0.0;
    double systemLast_ = 0.0;
    // The current block (at the analysis rate) and the system sound before it.
    std::vector<float> micBlock_;
    std::vector<float> systemPast_; // lags_ earlier samples, then the block's
    int blockFill_ = 0;
    std::vector<double> cross_;        // per lag
    std::vector<double> systemEnergy_; // per lag
    double micEnergy_ = 0.0;
    int64_t blocks_ = 0;
    double bestCorrelation_ = 0.0;
    int candidateLag_ = -1;
    int candidateBlocks_ = 0;
    std::optional<int> found_;
};
