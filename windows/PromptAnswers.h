#pragma once
// The test seam the prompt dialogs share: answers queued for the next runs of one dialog class
// (first in, first out), each taken instead of showing the dialog, and a count of the runs.
// Each dialog class keeps one instance. UI thread only.
#include <deque>
#include <optional>

template <typename Answer> class PromptAnswers {
public:
    void Queue(const Answer& answer) { answers_.push_back(answer); }
    void Clear() { answers_.clear(); }

    // Counts a run and hands it the next queued answer, if any.
    std::optional<Answer> TakeForRun() {
        ++shown_;
        if (answers_.empty()) {
            return std::nullopt;
        }
        Answer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    int ShownCount() const { return shown_; }
    void ResetShown() { shown_ = 0; }

private:
    std::deque<Answer> answers_;
    int shown_ = 0;
};
