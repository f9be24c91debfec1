/*
 * Builds and runs a settings dialog that edits its own copy of MoreSettings and a hotkey table.
 * Initialize() fills the controls and adds further widgets in code; after that the radio buttons,
 * check boxes and device list write into settings_ as they change, while the split interval and
 * the chosen applications are read in OnOk(). Hotkeys go into hotkeys_ at once, so done() puts the
 * earlier table back unless the result is IdOk. ShowHotkeyState() and SetApplicationSources() have
 * to come before Run(), because Initialize() does its work once.
 */
#include "windows/SDlgOther.h"

#include "engine/InputDeviceList.h"
#include "windows/SCallChoices.h"
#include "windows/SDlgTip.h"
#include "windows/SHotKeyCtrl.h"

#include "ui_SDlgOther.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace {

// One driver for all dialogs; an empty function, as at the start, means that Run() shows the
// dialog normally.
std::function<void(SDlgOther&)>& TestDriver() {
    static std::function<void(SDlgOther&)> driver;
    return driver;
}

// A hotkey control whose combination another program holds: a red frame and a tip saying so.
void MarkTaken(QWidget* control) {
    control->setProperty("taken", true);
    control->setToolTip(QCoreApplication::translate("SDlgOther", "此热键已被其他程序占用，请更换"));
    control->setStyleSheet(QStringLiteral("border: 1px solid #DD2421;"));
}

// One decimal is shown, and OnOk() reads the shown text back: 12.34 appears as "12.3", and
// confirming stores 12.3.
QString FormatInterval(double minutes) {
    return QString::asprintf("%.1f", minutes);
}

// The call page's choices of how the two sides are kept: a track file per side, and the
// sides split over the two channels. Each check box follows its field.
void AddTrackChoices(QWidget* parent, QVBoxLayout* group, bool& tracks, bool& stereoSplit) {
    // `field` refers to the member passed in, not to a local, so the handlers stay valid after
    // this function returns, as long as that member lives. `parent` as context ends the
    // connections when it is destroyed.
    const auto add = [&](const char* name, const char* text, bool& field) {
        auto* box = new QCheckBox(QCoreApplication::translate("SDlgOther", text), parent);
        box->setObjectName(QLatin1String(name));
        box->setCursor(Qt::PointingHandCursor);
        box->setChecked(field);
        QObject::connect(box, &QCheckBox::clicked, parent,
                         [&field](bool checked) { field = checked; });
        group->addWidget(box);
    };
    // QT_TRANSLATE_NOOP just marks the literal for the translation tools; add() translates at run
    // time, since it receives the text as a variable.
    add("chk_tracks", QT_TRANSLATE_NOOP("SDlgOther", "分轨保存（麦克风、系统声音各存一个文件）"),
        tracks);
    add("chk_stereosplit", QT_TRANSLATE_NOOP("SDlgOther", "双声道分离（左：麦克风，右：系统声音）"),
        stereoSplit);
}

// The call page's choices of how the call sounds (taken by the next recording), two to a row:
// their texts are short, and the page must still fit the dialog.
void AddSoundChoices(QWidget* parent, QVBoxLayout* group, bool& echoCancel, bool& levelSides,
                     bool& noiseReduce) {
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(group->spacing());
    int placed = 0;
    const auto add = [&](const char* name, const char* text, bool& field) {
        auto* box = new QCheckBox(QCoreApplication::translate("SDlgOther", text), parent);
        box->setObjectName(QLatin1String(name));
        box->setCursor(Qt::PointingHandCursor);
        box->setChecked(field);
        QObject::connect(box, &QCheckBox::clicked, parent,
                         [&field](bool checked) { field = checked; });
        // Fills row by row: placed 0, 1 and 2 give the cells (0,0), (0,1) and (1,0).
        grid->addWidget(box, placed / 2, placed % 2);
        ++placed;
    };
    add("chk_echocancel", QT_TRANSLATE_NOOP("SDlgOther", "消除扬声器回声"), echoCancel);
    add("chk_levelsides", QT_TRANSLATE_NOOP("SDlgOther", "平衡双方音量"), levelSides);
    add("chk_noisereduce", QT_TRANSLATE_NOOP("SDlgOther", "降低背景噪音"), noiseReduce);
    group->addLayout(grid);
}

} // namespace

SDlgOther::SDlgOther(QWidget* parent, HotkeyTable& hotkeys, const MoreSettings& settings)
    : SDlgTipFrame(parent), ui_(std::make_unique<Ui::DlgOther>()), settings_(settings),
      hotkeys_(hotkeys), hotkeysBefore_(hotkeys) {
    ui_->setupUi(this);
    InitFrame(ui_->caption, ui_->btn_close);
    setFixedSize(355, 560);
}

SDlgOther::~SDlgOther() = default;

// `taken` lists entry ids, not table positions; Initialize() matches them against hotkeys_[i].id.
void SDlgOther::ShowHotkeyState(std::vector<int32_t> taken, bool byDesktop) {
    takenHotkeys_ = std::move(taken);
    hotkeysByDesktop_ = byDesktop;
}

void SDlgOther::SetApplicationSources(CaptureAppsPanel::AppsFn list,
                                      CaptureAppsPanel::LevelFn level) {
    listApplications_ = std::move(list);
    applicationLevel_ = std::move(level);
}

void SDlgOther::SetTestDriver(std::function<void(SDlgOther&)> driver) {
    TestDriver() = std::move(driver);
}

bool SDlgOther::ParseInterval(const QString& text, double& minutes) {
    std::istringstream stream(text.toLocal8Bit().toStdString());
    // The classic locale keeps the point as decimal sign whatever the system's language. Reading
    // stops after the number: "12.5 min" gives 12.5 and "5,5" gives 5.
    stream.imbue(std::locale::classic());
    double value = 0.0;
    // Text without a number, zero and negative values are refused, and `minutes` keeps its old
    // value; OnOk() relies on that when it passes the setting itself.
    if (!(stream >> value) || !std::isfinite(value) || value <= 0.0) {
        return false;
    }
    minutes = value;
    return true;
}

void SDlgOther::Initialize() {
    // Widgets are inserted below, so a second pass would add them and their connections again.
    if (initialised_) {
        return;
    }
    initialised_ = true;
    FillDevices();
    // This panel, the check boxes and the call choices each go in front of the last item of
    // call_layout, so the order of these steps is their order on the page.
    AddCaptureAppsPanel();

    ui_->edit_save->setEnabled(settings_.split);
    ui_->edit_save->setText(FormatInterval(settings_.splitMinutes));

    SHotKeyCtrl* controls[] = {ui_->hk_start, ui_->hk_pause, ui_->hk_show, ui_->hk_mark};
    for (size_t i = 0; i < std::size(controls); ++i) {
        // The table may hold fewer entries than there are controls; the spare controls stay
        // unfilled, and OnHotKeySet() ignores their input.
        if (i < hotkeys_.size()) {
            controls[i]->SetHotKey(hotkeys_[i].virtualKey, hotkeys_[i].modifiers);
            if (std::find(takenHotkeys_.begin(), takenHotkeys_.end(), hotkeys_[i].id) !=
                takenHotkeys_.end()) {
                MarkTaken(controls[i]);
            }
        }
        connect(controls[i], &SHotKeyCtrl::hotKeySet, this,
                [this, i](uint16_t virtualKey, uint16_t modifiers) {
                    OnHotKeySet(i, virtualKey, modifiers);
                });
    }

    ShowHotkeyMode(controls);

    ui_->chk_auto->setChecked(settings_.autoRun);
    ui_->chk_save->setChecked(settings_.split);
    (settings_.flow ? ui_->radio_flow1 : ui_->radio_flow2)->setChecked(true);
    (settings_.flowing ? ui_->radio_flowing1 : ui_->radio_flowing2)->setChecked(true);

    // clicked is not emitted by setChecked(), so filling in stored values does not count as a
    // change by the user.
    connect(ui_->radio_flow1, &QRadioButton::clicked, this, [this] { settings_.flow = true; });
    connect(ui_->radio_flow2, &QRadioButton::clicked, this, [this] { settings_.flow = false; });
    connect(ui_->radio_flowing1, &QRadioButton::clicked, this,
            [this] { settings_.flowing = true; });
    connect(ui_->radio_flowing2, &QRadioButton::clicked, this,
            [this] { settings_.flowing = false; });
    connect(ui_->chk_auto, &QCheckBox::clicked, this,
            [this](bool checked) { settings_.autoRun = checked; });
    connect(ui_->chk_save, &QCheckBox::clicked, this, [this](bool checked) {
        settings_.split = checked;
        ui_->edit_save->setEnabled(checked);
    });
    // The track and sound check boxes as one group, closer together than the page's parts.
    auto* keep = new QWidget(ui_->page_call);
    auto* keepLayout = new QVBoxLayout(keep);
    keepLayout->setContentsMargins(0, 0, 0, 0);
    keepLayout->setSpacing(4);
    AddTrackChoices(this, keepLayout, settings_.tracks, settings_.stereoSplit);
    AddSoundChoices(this, keepLayout, settings_.echoCancel, settings_.levelSides,
                    settings_.noiseReduce);
    ui_->call_layout->insertWidget(ui_->call_layout->count() - 1, keep); // before the stretch
    connect(ui_->btn_ok, &QPushButton::clicked, this, &SDlgOther::OnOk);
    AddCallChoices();
}

void SDlgOther::AddCallChoices() {
    auto* choices = new SCallChoices(ui_->page_call);
    choices->Show(settings_.silenceWatch, settings_.callStart, settings_.callIgnore);
    ui_->call_layout->insertWidget(ui_->call_layout->count() - 1, choices);
    connect(choices, &SCallChoices::silenceWatchChanged, this,
            [this](bool on) { settings_.silenceWatch = on; });
    connect(choices, &SCallChoices::callStartChanged, this,
            [this](int choice) { settings_.callStart = choice; });
    connect(choices, &SCallChoices::callIgnoreChanged, this,
            [this](const QStringList& binaries) { settings_.callIgnore = binaries; });
}

void SDlgOther::ShowHotkeyMode(SHotKeyCtrl* const (&controls)[4]) {
    auto* note = new QLabel(this);
    note->setObjectName(QStringLiteral("lbl_hk_mode"));
    note->setWordWrap(true);
    note->setContentsMargins(30, 4, 30, 0);
    note->setStyleSheet(QStringLiteral("color: #999999; font-size: 12px;"));
    if (hotkeysByDesktop_) {
        note->setText(QCoreApplication::translate(
            "SDlgOther", "全局快捷键由桌面系统分配（桌面门户），请在系统设置中更改按键。"));
        // The keys are assigned outside this dialog in this mode, so entering them here is
        // switched off.
        for (SHotKeyCtrl* control : controls) {
            control->setEnabled(false);
        }
    } else {
        note->setText(QCoreApplication::translate("SDlgOther", "全局快捷键通过 X11 注册。"));
    }
    const int row = ui_->body_layout->indexOf(ui_->row_hk_mark);
    ui_->body_layout->insertWidget(row + 1, note);
}

void SDlgOther::FillDevices() {
    const std::vector<InputDeviceChoice> sources = ListInputDevices();
    // Filling the list and preselecting an entry must not look like a choice: signals are blocked
    // and the handler is connected last. A stored source that is not listed therefore stays in
    // micSource until the user picks another entry.
    const QSignalBlocker blocker(ui_->dec_cb);
    for (const InputDeviceChoice& source : sources) {
        // Each entry carries its source's name, the microphone's one identity.
        ui_->dec_cb->addItem(QString::fromStdString(source.description),
                             QString::fromStdString(source.sourceName));
    }
    // The chosen source by its name; the server's default (listed first) otherwise.
    int selected = settings_.micSource.isEmpty() ? -1 : ui_->dec_cb->findData(settings_.micSource);
    // findData() gives -1 for an unknown name; with an empty list it stays -1, which means no
    // selection.
    if (selected < 0 && !sources.empty()) {
        selected = 0;
    }
    ui_->dec_cb->setCurrentIndex(selected);
    connect(ui_->dec_cb, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            settings_.micSource = ui_->dec_cb->itemData(index).toString();
        }
    });
}

// The minutes edit takes any text while it is typed ("0.5" passes through "0"); the value is
// read when the dialog is confirmed. A text without a number above zero keeps the dialog open
// with a prompt and puts the current interval back.
void SDlgOther::AddCaptureAppsPanel() {
    captureAppsPanel_ = new CaptureAppsPanel(ui_->page_call);
    captureAppsPanel_->SetSources(listApplications_, applicationLevel_);
    captureAppsPanel_->SetChosen(settings_.captureApps);
    ui_->call_layout->insertWidget(ui_->call_layout->count() - 1, captureAppsPanel_);
}

void SDlgOther::OnOk() {
    // The interval is checked even when splitting is off; unusable text is then replaced by the
    // current value and the dialog still closes with IdOk.
    if (!ParseInterval(ui_->edit_save->text(), settings_.splitMinutes)) {
        ui_->edit_save->setText(FormatInterval(settings_.splitMinutes));
        if (settings_.split) {
            SDlgTip(this, QCoreApplication::translate("SDlgOther", "提示"),
                    QCoreApplication::translate("SDlgOther", "请输入大于0的分钟数！"), {}, {},
                    QCoreApplication::translate("SDlgOther", "确定"))
                .Run();
            ui_->edit_save->setFocus();
            ui_->edit_save->selectAll();
            return;
        }
    }
    if (captureAppsPanel_) {
        settings_.captureApps = captureAppsPanel_->Chosen();
    }
    done(IdOk);
}

void SDlgOther::OnHotKeySet(size_t index, uint16_t virtualKey, uint16_t modifiers) {
    if (index < hotkeys_.size()) {
        // The entry is replaced whole, and its id becomes its position in the table.
        hotkeys_[index] = HotkeyEntry{static_cast<int32_t>(index), virtualKey, modifiers};
    }
}

int SDlgOther::Run() {
    Initialize();
    CenterOverParent();
    if (TestDriver()) {
        // Shown without a blocking loop, so the driver can work on the live dialog. If the driver
        // leaves it open, it ends with IdClose; otherwise the result the driver brought about is
        // returned.
        setModal(false);
        show();
        TestDriver()(*this);
        if (isVisible()) {
            done(IdClose);
        }
        return result();
    }
    return exec();
}

void SDlgOther::done(int result) {
    // QDialog's own reject() also ends in done(), so it undoes hotkey edits too. The table is
    // restored before the base class ends the dialog, so code told of the end finds the final
    // hotkeys.
    if (result != IdOk) {
        hotkeys_ = hotkeysBefore_;
    }
    SDlgTipFrame::done(result);
}
