#pragma once
// What the recording controller asks of the window that shows the recording flow: its prompts
// and whether one is open, a changed list, and showing a finished file. The state of the flow
// goes out as the controller's StateChanged signal, which every window that shows it follows
// itself. The real view is the main window; flow tests give a fake. UI thread only.
#include <QString>
#include <optional>

// The states of the recording flow as the windows show them.
enum class RecordingState { Idle, Recording, Paused };

class IRecordingView {
public:
    virtual ~IRecordingView() = default;

    // A question or a refusal ("提示", the texts, "确定" and "取消"); the prompt's result (1 ok,
    // 2 cancel, 8 closed).
    virtual int Ask(const QString& mainText, const QString& secondText) = 0;
    // Tells how a recording ended and offers its file ("前往导出文件位置"); true when the user
    // asked to be shown it.
    virtual bool OfferFile(const QString& mainText, const QString& secondText) = 0;
    // Asks before an entry leaves the list: nothing when declined, otherwise whether its file
    // is to be deleted too. `withTracks`: the recording has track files, which are deleted
    // with it (the prompt says so).
    virtual std::optional<bool> ConfirmRemoval(bool withTracks) = 0;
    // Whether a modal prompt or dialog of the program is open now.
    virtual bool PromptOpen() const = 0;
    // The recordings list changed its length (its header makes room for the scroll bar).
    virtual void ListChanged() = 0;
    // Shows a finished file in the file manager (the export folder when `path` is empty).
    virtual void RevealFile(const QString& path) = 0;
};
