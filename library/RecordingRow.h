#pragma once
// One row of the recordings list ("list_item"): the file name (an edit that becomes editable for
// renaming), its rename button shown while the pointer is over the row, the duration, size and
// date texts, and the play/stop and remove buttons. The row knows only its index; what a click
// means is decided by the adapter that bound it.
#include "library/RecordingEntry.h"

#include <QFrame>

class QLabel;
class QLineEdit;
class QToolButton;

class RecordingRow : public QFrame {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 41; // 40 for the row and a 1-pixel rule
    static constexpr int kNameColumnWidth = 190;
    static constexpr int kNameEditWidth = 180;
    static constexpr int kTimeColumnWidth = 80;
    static constexpr int kSizeColumnWidth = 80;
    static constexpr int kActionsColumnWidth = 70;

    explicit RecordingRow(QWidget* parent = nullptr);

    // Fills the controls from entry `index`; `playFlag` chooses the stop look of the play button.
    void Bind(int index, const RecordingEntry& entry, bool playFlag);
    int Index() const { return index_; }

    // Starts renaming as a click on the rename button does: the name becomes editable, focused
    // and wholly selected.
    void BeginRename();
    bool Renaming() const { return renaming_; }

signals:
    void PlayClicked(int index);
    void RemoveClicked(int index);
    // The renaming ended (Enter or focus lost) with the edit's text.
    void RenameFinished(int index, const QString& typed);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FinishRename();

    QLineEdit* fileName_ = nullptr;
    QToolButton* renameButton_ = nullptr;
    QLabel* fileTime_ = nullptr;
    QLabel* fileSize_ = nullptr;
    QLabel* fileDate_ = nullptr;
    QToolButton* playButton_ = nullptr;
    QToolButton* removeButton_ = nullptr;
    int index_ = -1;
    bool renaming_ = false;
};
