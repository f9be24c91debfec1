#pragma once
// What the recording controller asks of the window that shows the recording flow: a changed
// list and showing a finished file (its prompts go through IPromptService). The state of the flow
// goes out as the controller's StateChanged signal, which every window that shows it follows
// itself. The real view is the main window; flow tests give a fake. UI thread only.
#include <QString>

// The states of the recording flow as the windows show them.
enum class RecordingState { Idle, Recording, Paused };

class IRecordingView {
public:
    virtual ~IRecordingView() = default;

    // The recordings list changed its length (its header makes room for the scroll bar).
    virtual void ListChanged() = 0;
    // Shows a finished file in the file manager (the export folder when `path` is empty).
    virtual void RevealFile(const QString& path) = 0;
};
