#pragma once
// Finds how late the microphone hears the system sound (the echo's delay through the room) by
// cross-correlating the two lanes: both are brought down to about 4 kHz and pre-emphasised
// (which sharpens the correlation of talk), and for every lag from 0 to kMaxDelayMs the
// product of the microphone with the system sound that lag earlier is summed, block by block,
// with a memory of a few seconds. A lag whose normalised correlation stands well above what
// two unrelated talkers give is the echo's delay (the room's direct path).
//
// A found delay is kept until another lag has won clearly for a while, so a pause or a stretch
// of double talk does not move it. A move of the echo (a stream moved or restarted, a player
// or a capture that skipped, clocks steered apart) is seen within a few tenths of a second of
// the far side's talk by a second correlation with a short memory, and followed to a fraction
// of a millisecond: a canceller's model of the room holds only while the echo stays put in
// samples. One thread (the engine's worker).
#include <cstdint>
#include <optional>
#include <utility>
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
    std::optional<int> DelayMs() const;
    // The same to a fraction of a millisecond (the correlation's peak between its lags).
    std::optional<double> PreciseDelayMs() const { return found_; }
    // Whether the echo seems to have moved and the finder waits to be sure: a canceller should
    // neither learn from nor be trusted with the sound meanwhile.
    bool MoveSuspected() const { return moveBlocks_ > 0; }
    // The normalised correlation of the best lag now (0..1).
    double Correlation() const { return bestCorrelation_; }

private:
    void AddSample(float microphone, float system);
    void EndBlock();
    void Decide();
    // Follows a move seen by the short memory once the delay was found.
    void FollowMove();
    // The best lag of `cross` against `systemEnergy` and `micEnergy`, between lags (in
    // analysis samples), and its normalised correlation; -1 when none.
    std::pair<double, double> BestLag(const std::vector<double>& cross,
                                      const std::vector<double>& systemEnergy,
                                      double micEnergy) const;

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
    // The same over a short memory, for moves.
    std::vector<double> crossShort_;
    std::vector<double> systemEnergyShort_;
    double micEnergyShort_ = 0.0;
    bool bothSound_ = false; // the last block carried sound on both lanes
    int64_t blocks_ = 0;
    double bestCorrelation_ = 0.0;
    int candidateLag_ = -1;
    int candidateBlocks_ = 0;
    double moveCandidateMs_ = 0.0;
    int moveBlocks_ = 0;
    std::optional<double> found_;
};
