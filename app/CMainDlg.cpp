#include "app/CMainDlg.h"

#include "app/EngineLink.h"
#include "app/ExportFolder.h"
#include "app/RecordingController.h"
#include "app/SkinIcon.h"
#include "engine/Record.h"
#include "windows/AppVersion.h"
#include "windows/SDlgTip.h"

#include "ui_XML_MAINWND.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSizeGrip>
#include <QUrl>

namespace {

// Selects a stored list position; a position outside the list leaves the first item selected.
// The selection handling runs even when the position is already the selected one.
void SelectPosition(QComboBox* list, int position) {
    if (list->count() == 0)
        return;
    const int target = position >= 0 && position < list->count() ? position : 0;
    if (list->currentIndex() == target)
        emit list->currentIndexChanged(target);
    else
        list->setCurrentIndex(target);
}

// Replaces the items of a list and selects the first one, so that the selection handling runs
// once for the new first item (and not for the intermediate states of the refill).
void Refill(QComboBox* list, const QStringList& texts, const QList<int>& data = {}) {
    {
        const QSignalBlocker blocker(list);
        list->clear();
        for (qsizetype i = 0; i < texts.size(); ++i)
            list->addItem(texts[i], i < data.size() ? QVariant(data[i]) : QVariant());
        list->setCurrentIndex(-1);
    }
    if (list->count() > 0)
        list->setCurrentIndex(0);
}

// The rate of a sample-rate item: its data, or the number its text starts with.
int RateOfItem(const QComboBox* list, int index) {
    const QVariant data = list->itemData(index);
    if (data.isValid())
        return data.toInt();
    QString text = list->itemText(index);
    text.remove(QStringLiteral("Hz"));
    return text.toInt();
}

} // namespace

CMainDlg::CMainDlg(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::MainWnd>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QFile style(QStringLiteral(":/style.qss"));
    if (style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
    ui->txt_version->setText(tr("版本：v%1").arg(AppVersion::Text()));
    ui->btn_restore->hide();
    ui->caption_bar->installEventFilter(this);
    ui->txt_state->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->txt_stop->setAttribute(Qt::WA_TransparentForMouseEvents);
    SkinIcon::Apply(ui->btn_start, QStringLiteral("_skin.btn_kaisi"));
    SkinIcon::Apply(ui->btn_stop, QStringLiteral("_skin.btn_tingzhi"));
    SkinIcon::Apply(ui->btn_mic, QStringLiteral("_skin.btn_mic_nor"));
    SkinIcon::Apply(ui->btn_speak, QStringLiteral("_skin.btn_speak_nor"));
    ui->bottom_layout->addWidget(new QSizeGrip(ui->bottom_bar), 0,
                                 Qt::AlignBottom | Qt::AlignRight);
    settings.exportFolder = ExportFolder::Default();
    ConnectControls();
}

CMainDlg::~CMainDlg() = default;

void CMainDlg::ConnectControls() {
    connect(ui->btn_min, &QAbstractButton::clicked, this, [this] { showMinimized(); });
    connect(ui->btn_max, &QAbstractButton::clicked, this, [this] { showMaximized(); });
    connect(ui->btn_restore, &QAbstractButton::clicked, this, [this] { showNormal(); });
    connect(ui->btn_close, &QAbstractButton::clicked, this, [this] { OnCloseRequest(); });
    connect(ui->btn_menu, &QAbstractButton::clicked, this, [this] { ShowMainMenu(); });
    connect(ui->btn_start, &QAbstractButton::clicked, this, [this] { OnStartButton(); });
    connect(ui->btn_stop, &QAbstractButton::clicked, this, [this] { StopRecording(); });
    connect(ui->btn_renwu, &QAbstractButton::clicked, this, [this] { OpenTaskDialog(); });
    connect(ui->btn_set, &QAbstractButton::clicked, this, [this] { ApplyMoreSettings(); });
    connect(ui->btn_select, &QAbstractButton::clicked, this, [this] { ChooseExportFolder(); });
    connect(ui->btn_open, &QAbstractButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(settings.exportFolder)); });
    connect(ui->btn_web, &QAbstractButton::clicked, this, [this] { OpenAddress(settings.webUrl); });
    connect(ui->btn_qq, &QAbstractButton::clicked, this,
            [this] { OpenAddress(settings.serviceUrl); });
    connect(ui->btn_mic, &QAbstractButton::clicked, this, [this] { ToggleMicMute(); });
    connect(ui->btn_speak, &QAbstractButton::clicked, this, [this] { ToggleSpeakMute(); });

    connect(ui->source_cb, &QComboBox::currentIndexChanged, this, &CMainDlg::OnSourceSelected);
    connect(ui->type_cb, &QComboBox::currentIndexChanged, this, &CMainDlg::OnFormatSelected);
    connect(ui->quality_cb, &QComboBox::currentIndexChanged, this, &CMainDlg::OnBitrateSelected);
    connect(ui->channel_cb, &QComboBox::currentIndexChanged, this, &CMainDlg::OnChannelSelected);
    connect(ui->hz_cb, &QComboBox::currentIndexChanged, this, &CMainDlg::OnRateSelected);

    connect(ui->bar_mic, &QSlider::valueChanged, this, &CMainDlg::OnMicBarMoved);
    connect(ui->bar_speak, &QSlider::valueChanged, this, &CMainDlg::OnSpeakBarMoved);
}

bool CMainDlg::OnInitDialog() {
    initialised = true;
    ApplyOnlineAddresses(); // the advertising panel stays an empty placeholder
    CreateTrayIcon();
    LoadSettings();
    CreateFlowWindow();

    engine = &Record::Instance();
    AttachEngine();
    engine->SetMicGain(ui->bar_mic->value());
    engine->SetSystemGain(ui->bar_speak->value());
    engine->SetSplit(settings.split);
    engine->SetSplitMinutes(settings.splitMinutes);
    ShowFlowWindow(settings.flow);

    // The tag edits report their texts like typed text, so stored tags reach the parameters.
    const struct {
        QLineEdit* edit;
        const wchar_t* key;
        QString* setting;
    } tagEdits[] = {
        {ui->edit_title, L"TITLE", &settings.title}, {ui->edit_art, L"ARTIST", &settings.artist},
        {ui->edit_album, L"ALBUM", &settings.album}, {ui->edit_date, L"DATE", &settings.date},
        {ui->edit_genre, L"GENRE", &settings.genre},
    };
    for (const auto& tag : tagEdits) {
        const QString stored = *tag.setting;
        connect(tag.edit, &QLineEdit::textChanged, this,
                [this, key = std::wstring(tag.key), setting = tag.setting](const QString& text) {
                    OnTagEdited(key, *setting, text);
                });
        tag.edit->setText(stored);
    }
    ui->edit_path->setText(settings.exportFolder);
    ui->edit_path->setToolTip(settings.exportFolder);

    AttachRecordingsList();
    LoadTaskStore();
    currentParams.bitsPerSample = 16;
    RefreshListHeader();
    return true;
}

void CMainDlg::LoadSettings() {
    CSettingsStore::EnsureDataFolder();
    CSettingsStore store(settingsIni);
    store.Bind(CSettingsStore::SettingsFile());

    store.ReadWindowChoices(settings);
    ApplyMicrophoneSource();
    LoadHotkeys();
    store.ReadRecordingChoices(settings);
    ApplyOnlineAddresses();

    // Each selection runs the selection handling, which keeps the position it ends on: the
    // format refills the bitrate list, the bitrate refills the sample-rate list, the rate sets
    // the rate of the next recording. The stored positions are taken before the chain moves
    // them.
    const AppSettings stored = settings;
    SelectPosition(ui->source_cb, stored.sourcePos);
    SelectPosition(ui->type_cb, stored.formatPos);
    SelectPosition(ui->quality_cb, stored.bitratePos);
    SelectPosition(ui->channel_cb, stored.channelPos);
    SelectPosition(ui->hz_cb, stored.ratePos);
}

void CMainDlg::WriteExitSettings() {
    CSettingsStore(settingsIni).WriteOnExit(settings);
}

void CMainDlg::OnSourceSelected(int index) {
    if (index < 0)
        return;
    settings.sourcePos = index;
    currentSource = index == 0   ? RecordSource::Microphone
                    : index == 1 ? RecordSource::SystemSound
                                 : RecordSource::Both;
}

void CMainDlg::OnFormatSelected(int index) {
    if (index < 0 || index >= kOutputFormatCount)
        return;
    settings.formatPos = index;
    const FormatInfo& info = FormatInfoFor(static_cast<OutputFormat>(index));
    extension = QString::fromWCharArray(info.extension);
    QStringList items;
    for (const std::wstring& item : BitrateItems(info.format))
        items << QString::fromStdWString(item);
    Refill(ui->quality_cb, items);
}

void CMainDlg::OnBitrateSelected(int index) {
    if (index < 0)
        return;
    settings.bitratePos = index;
    if (settings.formatPos < 0 || settings.formatPos >= kOutputFormatCount)
        return;
    QStringList texts;
    QList<int> rates;
    for (int rate : SampleRateChoices(static_cast<OutputFormat>(settings.formatPos), index)) {
        texts << QString::number(rate);
        rates << rate;
    }
    Refill(ui->hz_cb, texts, rates);
}

void CMainDlg::OnChannelSelected(int index) {
    if (index < 0)
        return;
    settings.channelPos = index;
    currentParams.channels = ChannelsForItem(index);
}

void CMainDlg::OnRateSelected(int index) {
    if (index < 0)
        return;
    settings.ratePos = index;
    currentParams.sampleRate = RateOfItem(ui->hz_cb, index);
}

void CMainDlg::OnTagEdited(const std::wstring& key, QString& setting, const QString& text) {
    setting = text;
    currentParams.tags[key] = text.toStdWString();
}

void CMainDlg::OnMicBarMoved(int position) {
    if (engine)
        engine->SetMicGain(position);
    SkinIcon::Apply(ui->btn_mic, position == 1 ? QStringLiteral("_skin.btn_mic_sil")
                                               : QStringLiteral("_skin.btn_mic_nor"));
}

void CMainDlg::OnSpeakBarMoved(int position) {
    if (engine)
        engine->SetSystemGain(position);
    SkinIcon::Apply(ui->btn_speak, position == 1 ? QStringLiteral("_skin.btn_speak_sil")
                                                 : QStringLiteral("_skin.btn_speak_nor"));
}

// Muting moves the slider to 1, which keeps the source faintly audible; unmuting moves it back
// to the middle. The slider's own handling sets the gain and the button's look.
void CMainDlg::ToggleMicMute() {
    ui->bar_mic->setValue(ui->bar_mic->value() == 1 ? 50 : 1);
}

void CMainDlg::ToggleSpeakMute() {
    ui->bar_speak->setValue(ui->bar_speak->value() == 1 ? 50 : 1);
}

void CMainDlg::ChooseExportFolder() {
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("选择输出目录"), settings.exportFolder);
    ApplyExportFolder(chosen.isEmpty() ? settings.exportFolder : chosen);
}

void CMainDlg::ApplyExportFolder(const QString& folder) {
    settings.exportFolder = ExportFolder::Normalize(folder);
    ExportFolder::Ensure(settings.exportFolder);
    ui->edit_path->setText(settings.exportFolder);
    ui->edit_path->setToolTip(settings.exportFolder);
}

void CMainDlg::ApplyMoreSettings() {
    if (!RunSettingsDialog())
        return;
    const QString failures = StoreHotkeys();
    if (!failures.isEmpty()) {
        SDlgTip(this, tr("提示"), failures, tr("设置失败"), {}, tr("确定"), tr("取消")).Run();
    }
    if (engine) {
        engine->SetSplit(settings.split);
        engine->SetSplitMinutes(settings.splitMinutes);
        engine->SetInputDevice(micDevice);
    }
    ApplyMicrophoneSource();
    ShowFlowWindow(settings.flow);
    if (IsRecording())
        ShowFlowWindow(settings.flowing);
    CSettingsStore(settingsIni).WriteMoreSettings(CurrentSettings());
    ApplyAutoRun();
}

void CMainDlg::ApplyMicrophoneSource() {
    if (controller) {
        controller->Link().CaptureDevices().SetMicrophoneSource(settings.micSource.toStdString());
    }
}

void CMainDlg::RefreshListHeader() {
    // Room for the list's scroll bar, so the header columns stay above the row columns.
    const bool scrolls = ui->lv_test->verticalScrollBar()->maximum() > 0;
    QMargins margins = ui->header_layout->contentsMargins();
    margins.setRight(scrolls ? 16 : 0);
    ui->header_layout->setContentsMargins(margins);
    ui->header_lv->setProperty("inset",
                               scrolls ? QStringLiteral("0,0,16,0") : QStringLiteral("0,0,0,0"));
    ui->header_layout->invalidate();
    ui->header_lv->update();
}

void CMainDlg::ApplyOnlineAddresses() {
    ui->btn_web->setVisible(!settings.webUrl.isEmpty());
    ui->btn_qq->setVisible(!settings.serviceUrl.isEmpty());
}

void CMainDlg::OpenAddress(const QString& address) {
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(address));
}

void CMainDlg::BringToFront() {
    showNormal();
    raise();
    activateWindow();
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    if (exiting) {
        event->accept();
        return;
    }
    event->ignore();
    OnCloseRequest();
}

void CMainDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && initialised)
        OnWindowStateChanged();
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
            if (mouse->button() == Qt::LeftButton && !isMaximized())
                captionDragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            break;
        case QEvent::MouseMove:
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
    return QWidget::eventFilter(watched, event);
}
