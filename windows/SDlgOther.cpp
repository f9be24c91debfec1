#include "windows/SDlgOther.h"

#include "windows/SDlgOtherDevices.h"
#include "windows/SHotKeyCtrl.h"

#include "ui_SDlgOther.h"

#include <QSignalBlocker>
#include <cmath>
#include <locale>
#include <sstream>

namespace {

// Item data role holding the sound server's source name of a microphone entry.
constexpr int kSourceNameRole = Qt::UserRole + 1;

std::function<void(SDlgOther&)>& TestDriver() {
    static std::function<void(SDlgOther&)> driver;
    return driver;
}

QString FormatInterval(double minutes) {
    return QString::asprintf("%.1f", minutes);
}

} // namespace

SDlgOther::SDlgOther(QWidget* parent, HotkeyTable& hotkeys)
    : SDlgTipFrame(parent), ui_(std::make_unique<Ui::DlgOther>()), hotkeys_(hotkeys),
      hotkeysBefore_(hotkeys) {
    ui_->setupUi(this);
    InitFrame(ui_->caption, ui_->btn_close);
    setFixedSize(355, 522);
}

SDlgOther::~SDlgOther() = default;

void SDlgOther::SetTestDriver(std::function<void(SDlgOther&)> driver) {
    TestDriver() = std::move(driver);
}

bool SDlgOther::ParseInterval(const QString& text, double& minutes) {
    std::istringstream stream(text.toLocal8Bit().toStdString());
    stream.imbue(std::locale::classic());
    double value = 0.0;
    if (!(stream >> value) || !std::isfinite(value) || value <= 0.0) {
        return false;
    }
    minutes = value;
    return true;
}

void SDlgOther::Initialize() {
    if (initialised_) {
        return;
    }
    initialised_ = true;
    FillDevices();

    ui_->edit_save->setEnabled(split);
    ui_->edit_save->setText(FormatInterval(splitMinutes));
    connect(ui_->edit_save, &QLineEdit::textEdited, this, &SDlgOther::OnIntervalEdited);

    SHotKeyCtrl* controls[] = {ui_->hk_start, ui_->hk_pause, ui_->hk_show};
    for (size_t i = 0; i < std::size(controls); ++i) {
        if (i < hotkeys_.size()) {
            controls[i]->SetHotKey(hotkeys_[i].virtualKey, hotkeys_[i].modifiers);
        }
        connect(controls[i], &SHotKeyCtrl::hotKeySet, this,
                [this, i](uint16_t virtualKey, uint16_t modifiers) {
                    OnHotKeySet(i, virtualKey, modifiers);
                });
    }

    ui_->chk_auto->setChecked(autoRun);
    ui_->chk_save->setChecked(split);
    (flow ? ui_->radio_flow1 : ui_->radio_flow2)->setChecked(true);
    (flowing ? ui_->radio_flowing1 : ui_->radio_flowing2)->setChecked(true);

    connect(ui_->radio_flow1, &QRadioButton::clicked, this, [this] { flow = true; });
    connect(ui_->radio_flow2, &QRadioButton::clicked, this, [this] { flow = false; });
    connect(ui_->radio_flowing1, &QRadioButton::clicked, this, [this] { flowing = true; });
    connect(ui_->radio_flowing2, &QRadioButton::clicked, this, [this] { flowing = false; });
    connect(ui_->chk_auto, &QCheckBox::clicked, this, [this](bool checked) { autoRun = checked; });
    connect(ui_->chk_save, &QCheckBox::clicked, this, [this](bool checked) {
        split = checked;
        ui_->edit_save->setEnabled(checked);
    });
    connect(ui_->btn_ok, &QPushButton::clicked, this, [this] { done(IdOk); });
}

void SDlgOther::FillDevices() {
    const InputDeviceSnapshot snapshot = SDlgOtherDevices::Take();
    if (micDevice == -1) {
        micDevice = snapshot.defaultInput;
    }
    const QSignalBlocker blocker(ui_->dec_cb);
    for (const InputDevice& device : snapshot.devices) {
        ui_->dec_cb->addItem(device.name, device.deviceIndex);
        ui_->dec_cb->setItemData(ui_->dec_cb->count() - 1, device.sourceName, kSourceNameRole);
    }
    int selected = -1;
    if (snapshot.serverSources) {
        // The chosen source by its name; the server's default (listed first) otherwise.
        selected = micSource.isEmpty() ? -1 : ui_->dec_cb->findData(micSource, kSourceNameRole);
        if (selected < 0 && !snapshot.devices.empty()) {
            selected = 0;
        }
    } else {
        selected = ui_->dec_cb->findData(micDevice);
    }
    ui_->dec_cb->setCurrentIndex(selected);
    connect(ui_->dec_cb, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            micDevice = ui_->dec_cb->itemData(index).toInt();
            micSource = ui_->dec_cb->itemData(index, kSourceNameRole).toString();
        }
    });
}

void SDlgOther::OnIntervalEdited(const QString& text) {
    if (!ParseInterval(text, splitMinutes)) {
        ui_->edit_save->setText(FormatInterval(splitMinutes));
    }
}

void SDlgOther::OnHotKeySet(size_t index, uint16_t virtualKey, uint16_t modifiers) {
    if (index < hotkeys_.size()) {
        hotkeys_[index] = HotkeyEntry{static_cast<int32_t>(index), virtualKey, modifiers};
    }
}

int SDlgOther::Run() {
    Initialize();
    CenterOverParent();
    if (TestDriver()) {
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
    if (result != IdOk) {
        hotkeys_ = hotkeysBefore_;
    }
    SDlgTipFrame::done(result);
}
