#pragma once

#include "windows/SDlgTipFrame.h"

#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class DlgAbout;
}

// The about box: the version and the links to the maker's web site and customer service. A
// link whose address is empty is hidden with its row.
//
// Test seam: QueueAnswer() makes the next Run() or Open() answer that result without showing
// the box.
class SDlgAbout : public SDlgTipFrame {
    Q_OBJECT
public:
    SDlgAbout(QWidget* parent, const QString& webUrl = {}, const QString& serviceUrl = {});
    ~SDlgAbout() override;

    int Run();
    // Shows the box modal to its parent window and returns at once; `answered` gets the result
    // when it ends (at once for a queued answer). The box deletes itself afterwards: make it
    // with new.
    void Open(std::function<void(int result)> answered);

    static void QueueAnswer(int result);
    static void ClearAnswers();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::DlgAbout> ui_;
    QString webUrl_;
    QString serviceUrl_;
};
