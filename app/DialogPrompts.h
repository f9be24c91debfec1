#pragma once
// The flow's prompts as the program's dialogs (SDlgTip, SDlgItemdel, SDlgClose, SDlgAbout), each
// opened modal to the main window without a nested event loop; the dialog answers through its
// callback when it ends and then deletes itself. It also watches for the program's other modal
// dialogs closing, so the flow can go on with what waited for them. UI thread only.
#include "app/IPromptService.h"

#include <QObject>

class QWidget;

class DialogPrompts : public QObject, public IPromptService {
    Q_OBJECT
public:
    // `window`: the window the prompts belong to (their parent); it outlives them.
    explicit DialogPrompts(QWidget* window, QObject* parent = nullptr);

    void Ask(const QString& mainText, const QString& secondText,
             std::function<void(int result)> answered) override;
    void OfferFile(const QString& mainText, const QString& secondText,
                   std::function<void(bool show)> answered) override;
    void ConfirmRemoval(bool withTracks,
                        std::function<void(std::optional<bool> deleteFile)> answered) override;
    void ChooseClose(int closeType,
                     std::function<void(std::optional<CloseChoice> choice)> answered) override;
    void ShowAbout(const QString& webUrl, const QString& serviceUrl) override;
    bool DialogOpen() const override;
    void SetDialogsClosedHandler(std::function<void()> closed) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<void()> closed_;
};
