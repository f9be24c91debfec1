#pragma once
// The prompts of the recording flow, asked without waiting: each call opens its prompt and
// returns at once; the answer comes later through the callback given (at once when the answer
// is known without asking). The real one opens the program's dialogs over the main window;
// flow tests give a fake that answers when the test says. UI thread only.
#include <QString>

#include <functional>
#include <optional>

// The choice of the close prompt: minimise to the tray (closeType 0) or exit (1), and whether to
// remember it.
struct CloseChoice {
    bool remember = false;
    int closeType = 0;
};

class IPromptService {
public:
    virtual ~IPromptService() = default;

    // A question or a refusal ("提示", the texts, "确定" and "取消"); answered with the prompt's
    // result (1 ok, 2 cancel, 8 closed).
    virtual void Ask(const QString& mainText, const QString& secondText,
                     std::function<void(int result)> answered) = 0;
    // Tells how a recording ended and offers its file ("前往导出文件位置"); answered with
    // whether the user asked to be shown it.
    virtual void OfferFile(const QString& mainText, const QString& secondText,
                           std::function<void(bool show)> answered) = 0;
    // Asks before an entry leaves the list; answered with nothing when declined, otherwise
    // whether its file is to be deleted too. `withTracks`: the recording has track files,
    // which are deleted with it (the prompt says so).
    virtual void ConfirmRemoval(bool withTracks,
                                std::function<void(std::optional<bool> deleteFile)> answered) = 0;

    // Asked when the main window is closed, with the stored `closeType` preselected; answered
    // with nothing when the prompt was closed without a choice.
    virtual void ChooseClose(int closeType,
                             std::function<void(std::optional<CloseChoice> choice)> answered) = 0;
    // The about box with the maker's addresses (an empty one is hidden).
    virtual void ShowAbout(const QString& webUrl, const QString& serviceUrl) = 0;

    // Whether a modal dialog of the program is open now, one of these prompts or another (the
    // settings, the tasks, a folder chooser): the flow waits for those as for its own prompts.
    virtual bool DialogOpen() const = 0;
    // `closed` runs each time the last open dialog of the program has closed.
    virtual void SetDialogsClosedHandler(std::function<void()> closed) = 0;
};
