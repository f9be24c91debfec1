#pragma once
// What the recording controller asks of the window that shows the recording flow: the choices
// of the next recording, showing the flow's state, and a parent for its prompts. UI thread.
#include "engine/RecordTypes.h"

#include <QString>

class QDateTime;
class QWidget;
struct RecordTask;

// The states of the recording flow as the window shows them.
enum class RecordingState { Idle, Recording, Paused };

class IRecordingView {
public:
    virtual ~IRecordingView() = default;

    // The parent of the flow's prompts.
    virtual QWidget* PromptParent() = 0;
    // The parameters of a recording started now: output path in the export folder (created
    // when missing), source, rate, channels, bitrate and tags as the window's choices hold them.
    virtual RecordParams NextRecording(const QDateTime& now) = 0;
    // Shows a task's recording choices in the window's lists before its recording starts.
    virtual void ShowTaskChoices(const RecordTask& task) = 0;
    // Shows the flow's state: start and stop buttons, the floating window, the elapsed time.
    virtual void ShowState(RecordingState state) = 0;
    // The recordings list changed its length (its header makes room for the scroll bar).
    virtual void ListChanged() = 0;
    // Shows a finished file in the file manager (its folder when `path` is empty).
    virtual void RevealFile(const QString& path) = 0;
};
