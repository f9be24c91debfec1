#pragma once

#include "windows/SDlgTipFrame.h"

#include <functional>
#include <memory>

namespace Ui {
class DlgItemdel;
}

// Asked before a recording leaves the list: IdOk from "btn_ok" (remove; delete the file too
// when deleteFile is set), IdCancel from "btn_cancel", IdClose from the caption.
//
// Test seam: QueueAnswer() makes the next Run() or Open() answer that result with that choice,
// without showing the dialog.
class SDlgItemdel : public SDlgTipFrame {
    Q_OBJECT
public:
    explicit SDlgItemdel(QWidget* parent);
    ~SDlgItemdel() override;

    bool deleteFile = false; // "删除本地文件"

    // The recording has track files: the prompt says that deleting the file takes them too.
    void SetHasTracks(bool hasTracks);
    int Run();
    // Shows the prompt modal to its parent window and returns at once; `answered` gets the
    // result when it ends (at once for a queued answer), deleteFile then holds the choice. The
    // dialog deletes itself afterwards: make it with new.
    void Open(std::function<void(int result)> answered);

    static void QueueAnswer(int result, bool deleteFile);
    // Whether the latest run said that track files go too.
    static bool LastHadTracks();
    static void ClearAnswers();
    static int ShownCount();

private:
    std::unique_ptr<Ui::DlgItemdel> ui_;
    bool hasTracks_ = false;
};
