/*
 * Offers three settings for watching calls and passes each edit on as a signal at once, keeping no
 * copy beyond what the widgets hold. Values come in through Show, which blocks the widgets'
 * signals so that loading them is not reported as an edit. The text field's content goes out as a
 * list, made by ParseBinaries.
 */
#include "windows/SCallChoices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QVBoxLayout>

SCallChoices::SCallChoices(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("call_choices"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    silence_ = new QCheckBox(tr("录音时一方无声音时提醒"), this);
    silence_->setObjectName(QStringLiteral("chk_silence"));
    silence_->setCursor(Qt::PointingHandCursor);
    silence_->setToolTip(
        tr("麦克风或系统声音 20 秒没有声音，或麦克风被静音时，发出通知并在时长旁标出"));
    layout->addWidget(silence_);

    auto* callRow = new QHBoxLayout;
    callRow->setSpacing(8);
    auto* callLabel = new QLabel(tr("检测到通话时"), this);
    callStart_ = new QComboBox(this);
    callStart_->setObjectName(QStringLiteral("call_cb"));
    // The position is the value: the index goes out unchanged as the choice 0, 1 or 2, so the
    // order of these entries must stay.
    callStart_->addItems({tr("不做任何事"), tr("提醒我录音"), tr("自动录音")});
    callStart_->setMinimumHeight(28);
    callLabel->setBuddy(callStart_);
    callRow->addWidget(callLabel);
    callRow->addWidget(callStart_, 1);
    layout->addLayout(callRow);

    auto* ignoreLabel = new QLabel(tr("不当作通话的程序："), this);
    callIgnore_ = new QLineEdit(this);
    callIgnore_->setObjectName(QStringLiteral("edit_callignore"));
    callIgnore_->setPlaceholderText(tr("程序名，用 ; 分隔"));
    callIgnore_->setToolTip(tr("一直占用麦克风的程序（填进程名）不会被当作通话"));
    ignoreLabel->setBuddy(callIgnore_);
    layout->addWidget(ignoreLabel);
    layout->addWidget(callIgnore_);

    connect(silence_, &QCheckBox::toggled, this, &SCallChoices::silenceWatchChanged);
    connect(callStart_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when nothing is selected, which is no choice to report.
        if (index >= 0) {
            emit callStartChanged(index);
        }
    });
    // Fires on each change of the text, so half-typed names are reported as well.
    connect(callIgnore_, &QLineEdit::textChanged, this,
            [this](const QString& text) { emit callIgnoreChanged(ParseBinaries(text)); });
}

void SCallChoices::Show(bool silenceWatch, int callStart, const QStringList& callIgnore) {
    // Blocking lasts until the function returns, so it covers all three values set below.
    const QSignalBlocker silenceBlocker(silence_);
    const QSignalBlocker callBlocker(callStart_);
    const QSignalBlocker ignoreBlocker(callIgnore_);
    silence_->setChecked(silenceWatch);
    // A value outside 0..2, such as 7, shows as the first entry.
    callStart_->setCurrentIndex(callStart >= 0 && callStart <= 2 ? callStart : 0);
    callIgnore_->setText(callIgnore.join(QStringLiteral("; ")));
}

// Keeps the first of equal names, in the order typed, and compares them case-sensitively. "foo;
// bar,,foo ;" splits into "foo", " bar", "", "foo " and "", which leaves foo and bar.
QStringList SCallChoices::ParseBinaries(const QString& text) {
    QStringList binaries;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[;,]")))) {
        const QString binary = part.trimmed();
        if (!binary.isEmpty() && !binaries.contains(binary)) {
            binaries << binary;
        }
    }
    return binaries;
}
