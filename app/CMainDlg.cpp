/*
 * Builds the main window from its form and keeps it in step with the recording choices and the
 * recording state. A user's action changes the window itself, edits choices_, or leaves as a
 * signal such as commandRequested. When choices_ reports Changed, ShowChoices writes the values
 * back with the lists' and tag edits' signals blocked, so the refresh is not taken for another
 * edit. ShowState keeps the current state in state_, which picks the level source that a single
 * timer polls; between recordings that timer also depends on the window being shown. The
 * constructor must create the meters, marks and player before ShowState, ShowSilence or the
 * player's keys can use them.
 */
#include "app/CMainDlg.h"

#include "app/FileReveal.h"
#include "app/LevelMeter.h"
#include "app/MainMenu.h"
#include "app/RecordingChoices.h"
#include "app/SkinIcon.h"
#include "library/PlayerPanel.h"
#include "library/RecordingTexts.h"
#include "windows/AppVersion.h"
#include "windows/TrayHost.h"

#include "ui_XML_MAINWND.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSizeGrip>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace {

// Milliseconds between two readings of the input levels, so the meters move about 20 times a
// second.
constexpr int kLevelTimerMs = 50;

const QString kZeroTime = QStringLiteral("00:00:00");

// Shows `texts` as the items of `list` with `current` selected, without reporting a selection.
void ShowItems(QComboBox* list, const QStringList& texts, int current,
               const QList<int>& data = {}) {
    // Clearing and refilling a combo box changes its current index several times. Unblocked, each
    // change would reach the slots set in ConnectControls and overwrite the user's choice.
    const QSignalBlocker blocker(list);
    bool same = list->count() == texts.size();
    // The loop stops at the first difference. When `data` is given it must be at least as long as
    // `texts`, since it is read here without a bounds check.
    for (int i = 0; same && i < texts.size(); ++i) {
        same = list->itemText(i) == texts[i] &&
               (data.isEmpty() || list->itemData(i).toInt() == data[i]);
    }
    // Items are rebuilt only when a text or value differs; otherwise just the selection below is
    // set.
    if (!same) {
        list->clear();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            list->addItem(texts[i], i < data.size() ? QVariant(data[i]) : QVariant());
        }
    }
    list->setCurrentIndex(current);
}

} // namespace

// `choices` is kept by reference, so it must outlive the window. setupUi comes first because
// everything after it works on the widgets it creates.
CMainDlg::CMainDlg(RecordingChoices& choices, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::MainWnd>()), choices_(choices) {
    ui->setupUi(this);
    // Without the system frame the window has no title bar or resizable border. The caption
    // buttons, the event filter on caption_bar and the size grip added below take over those jobs.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QFile style(QStringLiteral(":/style.qss"));
    // If the style sheet cannot be opened the window keeps Qt's default look, and construction
    // goes on.
    if (style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
    ui->txt_version->setText(tr("版本：v%1").arg(AppVersion::Text()));
    // Only one of the maximise and restore buttons shows at a time; OnWindowStateChanged swaps
    // them.
    ui->btn_restore->hide();
    ui->caption_bar->installEventFilter(this);
    // The two captions let mouse events through to whatever lies beneath them, so a click on the
    // text is not swallowed.
    ui->txt_state->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->txt_stop->setAttribute(Qt::WA_TransparentForMouseEvents);
    SkinIcon::Apply(ui->btn_start, QStringLiteral("_skin.btn_kaisi"));
    SkinIcon::Apply(ui->btn_stop, QStringLiteral("_skin.btn_tingzhi"));
    SkinIcon::Apply(ui->btn_mic, QStringLiteral("_skin.btn_mic_nor"));
    SkinIcon::Apply(ui->btn_speak, QStringLiteral("_skin.btn_speak_nor"));
    ui->bottom_layout->addWidget(new QSizeGrip(ui->bottom_bar), 0,
                                 Qt::AlignBottom | Qt::AlignRight);
    SetOnlineAddresses({}, {}); // the advertising panel stays an empty placeholder
    AddLevelMeters();
    AddSilenceMarks();
    AddPlayer();
    ConnectControls();
    ShowChoices();
    // Connected after the first ShowChoices call; from here on each Changed signal refreshes the
    // lists and edits.
    connect(&choices_, &RecordingChoices::Changed, this, &CMainDlg::ShowChoices);
}

// Defined here and not in the header because the unique_ptr needs the complete Ui::MainWnd type to
// delete it, and the header only declares that class.
CMainDlg::~CMainDlg() = default;

QListView* CMainDlg::RecordingsView() const {
    return ui->lv_test;
}

void CMainDlg::ConnectControls() {
    // Makes a slot that emits one fixed command. The id is captured by value, so the slot stays
    // valid after this function has returned.
    const auto command = [this](AppCommand id) {
        return [this, id] { emit commandRequested(id); };
    };
    connect(ui->btn_min, &QAbstractButton::clicked, this, [this] { showMinimized(); });
    connect(ui->btn_max, &QAbstractButton::clicked, this, [this] { showMaximized(); });
    connect(ui->btn_restore, &QAbstractButton::clicked, this, [this] { showNormal(); });
    connect(ui->btn_close, &QAbstractButton::clicked, this, command(AppCommand::Close));
    connect(ui->btn_menu, &QAbstractButton::clicked, this, [this] {
        // A menu result that maps to no command emits nothing.
        if (const auto chosen = AppCommands::ForMenu(MainMenu::Choose(this))) {
            emit commandRequested(*chosen);
        }
    });
    connect(ui->btn_start, &QAbstractButton::clicked, this, command(AppCommand::StartButton));
    connect(ui->btn_stop, &QAbstractButton::clicked, this, command(AppCommand::Stop));
    connect(ui->btn_mark, &QAbstractButton::clicked, this, command(AppCommand::Mark));
    connect(ui->btn_renwu, &QAbstractButton::clicked, this, command(AppCommand::TaskDialog));
    connect(ui->btn_set, &QAbstractButton::clicked, this, command(AppCommand::MoreSettings));
    connect(ui->btn_select, &QAbstractButton::clicked, this, [this] { ChooseExportFolder(); });
    connect(ui->btn_open, &QAbstractButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(choices_.ExportFolder())); });
    connect(ui->btn_web, &QAbstractButton::clicked, this, [this] { OpenAddress(webUrl_); });
    connect(ui->btn_qq, &QAbstractButton::clicked, this, [this] { OpenAddress(serviceUrl_); });
    connect(ui->btn_mic, &QAbstractButton::clicked, this, [this] { ToggleMicMute(); });
    connect(ui->btn_speak, &QAbstractButton::clicked, this, [this] { ToggleSpeakMute(); });

    // The lists edit the choices; the choices' rules refill the lists (ShowChoices).
    const struct {
        QComboBox* list;
        std::function<void(int)> select;
    } lists[] = {
        {ui->source_cb, [this](int index) { choices_.SelectSource(index); }},
        {ui->type_cb, [this](int index) { choices_.SelectFormat(index); }},
        {ui->quality_cb, [this](int index) { choices_.SelectBitrate(index); }},
        {ui->channel_cb, [this](int index) { choices_.SelectChannels(index); }},
        {ui->hz_cb, [this](int index) { choices_.SelectRate(index); }},
    };
    for (const auto& list : lists) {
        // The slot takes its own copy of `select`, because the table is local and is gone by the
        // time the signal fires.
        connect(list.list, &QComboBox::currentIndexChanged, this,
                [select = list.select](int index) {
                    // A combo box reports -1 when it has no current item; that is not a choice and
                    // must not reach choices_.
                    if (index >= 0) {
                        select(index);
                    }
                });
    }
    // The position in this array is the tag number passed to SetTag. ShowChoices has the same
    // array for TagText, and both must keep the same order, or a tag would be shown in another
    // tag's edit.
    QLineEdit* const tagEdits[RecordingChoices::kTagCount] = {
        ui->edit_title, ui->edit_art, ui->edit_album, ui->edit_date, ui->edit_genre};
    for (int tag = 0; tag < RecordingChoices::kTagCount; ++tag) {
        connect(tagEdits[tag], &QLineEdit::textChanged, this,
                [this, tag](const QString& text) { choices_.SetTag(tag, text); });
    }

    connect(ui->bar_mic, &QSlider::valueChanged, this, &CMainDlg::OnMicBarMoved);
    connect(ui->bar_speak, &QSlider::valueChanged, this, &CMainDlg::OnSpeakBarMoved);
}

void CMainDlg::ShowChoices() {
    // These three lists keep the items they have and only their selection follows the choices. The
    // bitrate and rate lists below can change their items too, so they go through ShowItems.
    for (const auto& [list, position] :
         {std::pair<QComboBox*, int>{ui->source_cb, choices_.SourcePosition()},
          std::pair<QComboBox*, int>{ui->type_cb, choices_.FormatPosition()},
          std::pair<QComboBox*, int>{ui->channel_cb, choices_.ChannelPosition()}}) {
        const QSignalBlocker blocker(list);
        list->setCurrentIndex(position);
    }
    ShowItems(ui->quality_cb, choices_.BitrateItems(), choices_.BitratePosition());
    QStringList rates;
    for (int rate : choices_.RateItems()) {
        rates << QString::number(rate);
    }
    // Each rate is stored as the item's data as well as its text, and ShowItems compares both.
    ShowItems(ui->hz_cb, rates, choices_.RatePosition(), choices_.RateItems());

    QLineEdit* const tagEdits[RecordingChoices::kTagCount] = {
        ui->edit_title, ui->edit_art, ui->edit_album, ui->edit_date, ui->edit_genre};
    for (int tag = 0; tag < RecordingChoices::kTagCount; ++tag) {
        // Rewriting an equal text would still move the cursor to the end. The test leaves the edit
        // alone when the change came from typing in it.
        if (tagEdits[tag]->text() != choices_.TagText(tag)) {
            const QSignalBlocker blocker(tagEdits[tag]);
            tagEdits[tag]->setText(choices_.TagText(tag));
        }
    }
    if (ui->edit_path->text() != choices_.ExportFolder()) {
        ui->edit_path->setText(choices_.ExportFolder());
        ui->edit_path->setToolTip(choices_.ExportFolder());
    }
}

void CMainDlg::SetOnlineAddresses(const QString& webUrl, const QString& serviceUrl) {
    // The addresses are stored because the button slots read them at the time of the click, so a
    // later call takes effect without reconnecting anything.
    webUrl_ = webUrl;
    serviceUrl_ = serviceUrl;
    ui->btn_web->setVisible(!webUrl_.isEmpty());
    ui->btn_qq->setVisible(!serviceUrl_.isEmpty());
}

// ---- The flow's state ------------------------------------------------------------------------

void CMainDlg::ShowState(RecordingState state) {
    // Set before the switch because FollowIdleLevels, called in the Idle case, returns at once
    // unless state_ is already Idle.
    state_ = state;
    switch (state) {
    case RecordingState::Recording:
        // The timer may still be running from the idle time before the recording; it is then left
        // to go on without restarting its interval.
        if (!levelTimer->isActive()) {
            levelTimer->start();
        }
        // The start button shows what a click would do next, so it offers pause while recording
        // and start while paused or idle.
        SkinIcon::Apply(ui->btn_start, QStringLiteral("_skin.btn_pause"));
        ui->btn_start->setToolTip(tr("暂停"));
        ui->txt_state->setText(tr("暂停"));
        ui->btn_stop->setEnabled(true);
        ui->btn_mark->setEnabled(true);
        break;
    // The timer is not stopped here: its next tick finds no level source for this state and resets
    // the meters. The stop and mark buttons keep the state they had.
    case RecordingState::Paused:
        SkinIcon::Apply(ui->btn_start, QStringLiteral("_skin.btn_kaisi"));
        ui->btn_start->setToolTip(tr("开始"));
        ui->txt_state->setText(tr("开始"));
        break;
    case RecordingState::Idle:
        micMeter->Reset();
        speakMeter->Reset();
        // Decides afresh whether the timer runs, since the recording kept it going even with the
        // window hidden.
        FollowIdleLevels();
        ui->txt_time->setText(kZeroTime);
        ShowSilence(false, false);
        SkinIcon::Apply(ui->btn_start, QStringLiteral("_skin.btn_kaisi"));
        ui->btn_start->setToolTip(tr("开始"));
        ui->txt_state->setText(tr("开始"));
        ui->btn_stop->setEnabled(false);
        ui->btn_mark->setEnabled(false);
        break;
    }
}

void CMainDlg::ShowElapsed(double seconds) {
    ui->txt_time->setText(RecordingTexts::DurationText(seconds));
}

void CMainDlg::AddSilenceMarks() {
    // A mark per side beside the elapsed time, shown while that side carries no sound.
    const struct {
        QWidget** mark;
        const char* name;
        const char* icon;
        QString tip;
    } marks[] = {
        {&micSilentMark, "mark_mic_silent", ":/icons/mic_mute.svg", tr("麦克风已静音或无声音")},
        {&speakSilentMark, "mark_speak_silent", ":/icons/speaker_mute.svg", tr("系统声音无声音")},
    };
    // The marks go directly after the time, in table order: with txt_time at index 4, the
    // microphone's mark lands at 5 and the system sound's at 6.
    int at = ui->control_layout->indexOf(ui->txt_time) + 1;
    for (const auto& entry : marks) {
        // The control bar is the parent and deletes the label; the member reached through
        // `entry.mark` only points to it.
        auto* mark = new QLabel(ui->control_bar);
        mark->setObjectName(QString::fromLatin1(entry.name));
        mark->setPixmap(QIcon(QString::fromLatin1(entry.icon)).pixmap(QSize(22, 22)));
        mark->setToolTip(entry.tip);
        mark->setAccessibleName(entry.tip);
        mark->hide();
        ui->control_layout->insertWidget(at++, mark);
        *entry.mark = mark;
    }
}

void CMainDlg::ShowSilence(bool microphone, bool systemSound) {
    micSilentMark->setVisible(microphone);
    speakSilentMark->setVisible(systemSound);
}

void CMainDlg::AddPlayer() {
    player_ = new PlayerPanel(ui->list_area);
    ui->list_layout->addWidget(player_);
    // The keys act anywhere in the window but in a text edit, which keeps them for itself
    // (a name being typed in the list, the tags' and the folder's edits).
    const auto key = [this](QKeySequence sequence, std::function<void()> action) {
        // The shortcut belongs to the window and lives as long as it does, so the local pointer
        // need not be kept.
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, action = std::move(action)] {
            if (!qobject_cast<QLineEdit*>(focusWidget())) {
                action();
            }
        });
    };
    key(QKeySequence(Qt::Key_Space), [this] { player_->PlayOrPause(); });
    key(QKeySequence(Qt::Key_Left), [this] { player_->Step(-1); });
    key(QKeySequence(Qt::Key_Right), [this] { player_->Step(1); });
}

void CMainDlg::AddLevelMeters() {
    // A meter beside each volume slider.
    micMeter = new LevelMeter(ui->control_bar);
    micMeter->setObjectName(QStringLiteral("meter_mic"));
    micMeter->setToolTip(tr("麦克风输入电平"));
    // Each meter's place is looked up just before it is inserted, so the second lookup already
    // counts the shift made by the first meter.
    ui->control_layout->insertWidget(ui->control_layout->indexOf(ui->bar_mic) + 1, micMeter);
    speakMeter = new LevelMeter(ui->control_bar);
    speakMeter->setObjectName(QStringLiteral("meter_speak"));
    speakMeter->setToolTip(tr("系统声音输入电平"));
    ui->control_layout->insertWidget(ui->control_layout->indexOf(ui->bar_speak) + 1, speakMeter);
    // The timer is only set up here. ShowState starts it for a recording and FollowIdleLevels
    // starts or stops it between recordings.
    levelTimer = new QTimer(this);
    levelTimer->setInterval(kLevelTimerMs);
    connect(levelTimer, &QTimer::timeout, this, &CMainDlg::UpdateLevelMeters);
}

// Called whenever something it depends on may have changed: the state turning idle, the window
// being shown or hidden, or its window state. While recording or paused it leaves the timer alone.
void CMainDlg::FollowIdleLevels() {
    if (state_ != RecordingState::Idle) {
        return;
    }
    // Qt counts a minimised window as visible, so both tests are needed. Without an idle source
    // there is nothing to poll and the timer stays off.
    if (idleLevelSource_ && isVisible() && !isMinimized()) {
        if (!levelTimer->isActive()) {
            levelTimer->start();
        }
    } else {
        levelTimer->stop();
    }
}

void CMainDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FollowIdleLevels();
}

void CMainDlg::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FollowIdleLevels();
}

void CMainDlg::UpdateLevelMeters() {
    if (!isVisible() || isMinimized()) {
        // When idle this stops the timer, and showing or restoring the window starts it again.
        // During a recording it does nothing, so the timer keeps ticking and the meters resume on
        // the first tick after the window is back.
        FollowIdleLevels();
        return; // nothing to repaint; the meters catch up when the window shows again
    }
    // While paused nothing arrives: the meters rest.
    const std::function<Levels()>* levelsOf = state_ == RecordingState::Recording ? &levelSource_
                                              : state_ == RecordingState::Idle ? &idleLevelSource_
                                                                               : nullptr;
    // Covers the paused state and a source that was not set; calling an empty std::function would
    // throw.
    if (levelsOf == nullptr || !*levelsOf) {
        micMeter->Reset();
        speakMeter->Reset();
        return;
    }
    const Levels levels = (*levelsOf)();
    const RecordSource source = choices_.Source();
    // A side that is not being recorded reads 0 even if its source reports sound. With only the
    // microphone chosen, levels of 40 and 70 show as 40 and 0; a source that is neither of the two
    // single ones shows both.
    micMeter->SetPeak(source == RecordSource::SystemSound ? 0 : levels.microphone);
    speakMeter->SetPeak(source == RecordSource::Microphone ? 0 : levels.systemSound);
}

// ---- Volume sliders ----------------------------------------------------------------------------

int CMainDlg::MicPosition() const {
    return ui->bar_mic->value();
}

int CMainDlg::SpeakPosition() const {
    return ui->bar_speak->value();
}

void CMainDlg::OnMicBarMoved(int position) {
    // Runs for a drag and for ToggleMicMute alike, since both change the slider's value. Position
    // 1 is the one that gets the muted icon.
    emit micPositionChanged(position);
    SkinIcon::Apply(ui->btn_mic, position == 1 ? QStringLiteral("_skin.btn_mic_sil")
                                               : QStringLiteral("_skin.btn_mic_nor"));
}

void CMainDlg::OnSpeakBarMoved(int position) {
    emit speakPositionChanged(position);
    SkinIcon::Apply(ui->btn_speak, position == 1 ? QStringLiteral("_skin.btn_speak_sil")
                                                 : QStringLiteral("_skin.btn_speak_nor"));
}

// Muting moves the slider to 1, which keeps the source faintly audible; unmuting moves it back
// to the middle. The slider's own handling sets the gain and the button's look.
void CMainDlg::ToggleMicMute() {
    // The position before muting is not remembered: a slider at 70 goes to 1, and the next toggle
    // takes it to 50.
    ui->bar_mic->setValue(ui->bar_mic->value() == 1 ? 50 : 1);
}

void CMainDlg::ToggleSpeakMute() {
    ui->bar_speak->setValue(ui->bar_speak->value() == 1 ? 50 : 1);
}

// ---- Export folder, list header, addresses ------------------------------------------------------

void CMainDlg::ChooseExportFolder() {
    // A cancelled dialog returns an empty string, in which case the current folder is set again
    // and no empty path reaches the choices.
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("选择输出目录"), choices_.ExportFolder());
    choices_.SetExportFolder(chosen.isEmpty() ? choices_.ExportFolder() : chosen);
}

// Runs when the list changes and when the window is maximised or restored, as either can make the
// scroll bar come or go. A maximum above 0 means the rows do not all fit.
void CMainDlg::RefreshListHeader() {
    // Room for the list's scroll bar, so the header columns stay above the row columns.
    const bool scrolls = ui->lv_test->verticalScrollBar()->maximum() > 0;
    // The current margins are read first so that only the right one changes.
    QMargins margins = ui->header_layout->contentsMargins();
    margins.setRight(scrolls ? 16 : 0);
    ui->header_layout->setContentsMargins(margins);
    ui->header_lv->setProperty("inset",
                               scrolls ? QStringLiteral("0,0,16,0") : QStringLiteral("0,0,0,0"));
    ui->header_layout->invalidate();
    ui->header_lv->update();
}

void CMainDlg::OpenAddress(const QString& address) {
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(address));
}

// ---- Showing a finished file --------------------------------------------------------------------

void CMainDlg::RevealFile(const QString& path) {
    if (path.isEmpty()) {
        FileReveal::OpenFolder(choices_.ExportFolder()); // the list holds no file to show
        return;
    }
    FileReveal::Reveal(path, this);
}

// ---- Window chrome -----------------------------------------------------------------------------

void CMainDlg::BringToFront() {
    // Shows a hidden window and undoes minimising; a maximised window also returns to its normal
    // size. Raising puts it above other windows, and activating asks for the keyboard focus.
    showNormal();
    raise();
    activateWindow();
}

void CMainDlg::ToggleShown() {
    // A minimised window still counts as visible in Qt, so without the second test it would be put
    // away again instead of brought back.
    if (isVisible() && !isMinimized()) {
        TrayHost::PutAway(this);
    } else {
        BringToFront();
    }
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    // Until AcceptClose has been called, a close request is refused and passed on as the Close
    // command, the same one the close button sends. Whoever handles it decides whether the program
    // ends.
    if (closeAccepted_) {
        event->accept();
        return;
    }
    event->ignore();
    emit commandRequested(AppCommand::Close);
}

void CMainDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        OnWindowStateChanged();
        // Minimising and restoring arrive as a window state change, so the idle timer is checked
        // here as well as on show and hide.
        FollowIdleLevels();
    }
}

void CMainDlg::OnWindowStateChanged() {
    if (isMaximized()) {
        ui->btn_restore->show();
        ui->btn_max->hide();
        RefreshListHeader();
    } else if (!isMinimized()) {
        // Reached only for a normal window. Minimising changes neither button, so they still match
        // when the window comes back.
        ui->btn_restore->hide();
        ui->btn_max->show();
        RefreshListHeader();
    }
}

// The caption bar drags the window; a double click maximises or restores it.
bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
    const bool mouseEvent = event->type() == QEvent::MouseButtonPress ||
                            event->type() == QEvent::MouseMove ||
                            event->type() == QEvent::MouseButtonDblClick;
    if (watched == ui->caption_bar && mouseEvent) {
        auto* mouse = static_cast<QMouseEvent*>(event); // only mouse events come this far
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Remembers where in the window the press fell. A press at (500, 300) in a window at
            // (400, 280) stores (100, 20); moving the pointer to (520, 310) then puts the window
            // at (420, 290).
            if (mouse->button() == Qt::LeftButton && !isMaximized())
                captionDragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            break;
        case QEvent::MouseMove:
            // A move event names no single button, so the held ones are read from buttons(). A
            // maximised window is not dragged.
            if ((mouse->buttons() & Qt::LeftButton) && !isMaximized())
                move(mouse->globalPosition().toPoint() - captionDragOffset);
            break;
        case QEvent::MouseButtonDblClick:
            if (isMaximized())
                showNormal();
            else
                showMaximized();
            break;
        default:
            break;
        }
    }
    // Caption events are passed on after use, not consumed, so the caption bar still gets its
    // normal handling.
    return QWidget::eventFilter(watched, event);
}
