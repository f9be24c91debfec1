#pragma once
// Figures of the echo canceller over a conversation, turn by turn: how far the echo is down in
// each far-side turn (over the turn, and over its first 1.5 s), and how the user's voice comes
// out alone and while both talk. `echo`: the echo as the microphone heard it; `out`: the
// microphone as recorded, both from the conversation's start and at its scale.
#include "tests/support/CallSignals.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace callsoundtest {

using testsupport::Conversation;
using testsupport::ConversationTurn;
using testsupport::Db;

// Turns that start before this are the canceller's first adaptation and are not judged.
inline constexpr double kJudgedFromSeconds = 10.0;
// A far-side turn the user joins in is judged up to this long before the user's first word: a
// recording keeps each side to its capture times within some milliseconds, so the first word
// may sit a little earlier than the scene has it, and a few milliseconds of the user's voice
// in the far side's stretch would be counted as echo left in.
inline constexpr double kBeforeTheUserJoinsSeconds = 0.2;

inline double PowerAt48k(const std::vector<float>& s, double from, double to) {
    return testsupport::PowerBetween(s, 48000, from, to);
}

struct TurnFigures {
    std::vector<double> wholeTurn; // echo down over each far-side turn after the first 10 s
    std::vector<double> firstPart; // ... over its first 1.5 s
    double voiceAlone = 0.0;       // the user's voice alone, out against in (dB)
    double voiceBothWorst = 0.0;   // the user's voice while both talk, worst stretch (dB)
};

inline TurnFigures Measure(const Conversation& talk, const std::vector<float>& echo,
                           const std::vector<float>& out) {
    TurnFigures figures;
    double nearIn = 0.0;
    double nearOut = 0.0;
    for (const ConversationTurn& turn : talk.turns) {
        if (turn.who == ConversationTurn::Who::Near) {
            nearIn += PowerAt48k(talk.near, turn.from, turn.to);
            nearOut += PowerAt48k(out, turn.from, turn.to);
        }
    }
    figures.voiceAlone = Db(nearOut / nearIn);
    figures.voiceBothWorst = 100.0;
    for (size_t i = 0; i < talk.turns.size(); ++i) {
        const ConversationTurn& turn = talk.turns[i];
        if (turn.who == ConversationTurn::Who::Both) {
            // The voice while both talk against the voice alone; what is left of the echo
            // counts against it, as a listener hears it.
            const double voice = Db(PowerAt48k(out, turn.from + 0.2, turn.to) /
                                    PowerAt48k(talk.near, turn.from + 0.2, turn.to)) -
                                 figures.voiceAlone;
            figures.voiceBothWorst = std::min(figures.voiceBothWorst, voice);
            continue;
        }
        if (turn.who != ConversationTurn::Who::Far || turn.from < kJudgedFromSeconds) {
            continue;
        }
        // The far side alone: up to where the user joins in, if they do.
        double end = turn.to;
        if (i + 1 < talk.turns.size() && talk.turns[i + 1].who == ConversationTurn::Who::Both) {
            end = talk.turns[i + 1].from - kBeforeTheUserJoinsSeconds;
        }
        figures.wholeTurn.push_back(
            Db(PowerAt48k(echo, turn.from, end) / PowerAt48k(out, turn.from, end)));
        figures.firstPart.push_back(Db(PowerAt48k(echo, turn.from, turn.from + 1.5) /
                                       PowerAt48k(out, turn.from, turn.from + 1.5)));
    }
    return figures;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

inline void Print(const char* name, const TurnFigures& f) {
    std::printf("%s: turns", name);
    for (size_t i = 0; i < f.wholeTurn.size(); ++i) {
        std::printf(" %.0f/%.0f", f.wholeTurn[i], f.firstPart[i]);
    }
    std::printf("\n  median %.1f dB; voice alone %.2f dB, while both talk worst %.2f dB\n",
                Median(f.wholeTurn), f.voiceAlone, f.voiceBothWorst);
}

} // namespace callsoundtest
