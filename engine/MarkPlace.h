#pragma once
// Where a mark set during a recording falls (Record::Mark).
#include <string>

struct MarkPlace {
    double recordedSeconds = 0.0; // since the recording began, paused spans left out
    std::wstring partPath;        // the file (the split part) that holds that moment
    double partSeconds = 0.0;     // the moment within that file
};
