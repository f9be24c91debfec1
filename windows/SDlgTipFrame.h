#pragma once

#include <QDialog>
#include <QPoint>

#include <functional>

// The frame shared by the prompt dialogs: a frameless modal dialog whose caption drags it and
// whose caption close button (and the Escape key) ends it with IdClose. Results are the
// platform's dialog codes.
class SDlgTipFrame : public QDialog {
    Q_OBJECT
public:
    static constexpr int IdOk = 1;
    static constexpr int IdCancel = 2;
    static constexpr int IdClose = 8;

    explicit SDlgTipFrame(QWidget* parent);

    // Centres the dialog over its parent window (over the screen when it has none).
    void CenterOverParent();

    void reject() override; // Escape: like the caption's close button

protected:
    // Shows the dialog modal to its parent window and returns at once; `answered` gets the
    // result when the dialog ends, and the dialog then deletes itself. For a dialog made with
    // new.
    void OpenFrame(std::function<void(int result)> answered);
    // Wires the caption (dragging) and its close button; call after the layout is set up.
    void InitFrame(QWidget* caption, QWidget* closeButton);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* caption_ = nullptr;
    QPoint dragOffset_;
    bool dragging_ = false;
};
