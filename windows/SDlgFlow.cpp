/*
 * Turns clicks on a small floating panel and its right-click menu into codes sent through
 * flowCommand, and shows the state it is told. The constructor builds the layout and the menu;
 * Initialize() then looks the controls up by name, connects the buttons, adds the silence marks
 * and lets the base class place the window. Until Initialize() has run, the control pointers are
 * null and the setters skip them.
 */
#include "windows/SDlgFlow.h"

#include "windows/TrayIconMenu.h"

#include "ui_SDlgFlow.h"

#include <QBoxLayout>
#include <QCursor>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace {

// A named control of the layout, traced when missing (operations on it then do nothing).
template <typename T> T* FindControl(QWidget* root, const char* name) {
    T* control = root->findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) {
        qWarning("FindChildByName2 Failed, no window of class [%s] with name of [%s] was found "
                 "within [%d] levels",
                 T::staticMetaObject.className(), name, -1);
    }
    return control;
}

void ApplySkin(QToolButton* button, const QString& skin, const QString& file,
               const QString& disabledFile = {}) {
    if (button == nullptr) {
        return;
    }
    QIcon icon(file);
    // Without a file of its own, the disabled look is derived by Qt from the normal icon.
    if (!disabledFile.isEmpty()) {
        icon.addFile(disabledFile, {}, QIcon::Disabled);
    }
    button->setIcon(icon);
    button->setProperty("skin", skin);
}

} // namespace

SDlgFlow::SDlgFlow(QWidget* parent) : SDlgFlowBase(parent), ui_(std::make_unique<Ui::DlgFlow>()) {
    ui_->setupUi(this);
    setFixedSize(150, 80);
    // Created here and not in Initialize(), because EnableStopButton() uses menu_ without a null
    // check.
    menu_ = new TrayIconMenu(this);
    connect(menu_, &TrayIconMenu::commandChosen, this, &SDlgFlow::OnMenuCommand);
}

SDlgFlow::~SDlgFlow() = default;

void SDlgFlow::Initialize() {
    flowTime_ = FindControl<QLabel>(this, "flow_time");
    flowStart_ = FindControl<QToolButton>(this, "flow_start");
    flowStop_ = FindControl<QToolButton>(this, "flow_stop");
    // Has to follow the lookup above: ApplySkin() ignores a null button, so an earlier call would
    // change nothing.
    SetStartButtonState(true);
    ApplySkin(flowStop_, QStringLiteral("_skin.flow_stop"), QStringLiteral(":/icons/stop.svg"),
              QStringLiteral(":/icons/stop_disabled.svg"));
    if (flowStart_ != nullptr) {
        // Initialize() is meant to be called once: another call would add a second connection, and
        // one click would then emit the command twice.
        connect(flowStart_, &QToolButton::clicked, this,
                [this] { emit flowCommand(kStartOrPause); });
    }
    if (flowStop_ != nullptr) {
        connect(flowStop_, &QToolButton::clicked, this, [this] { emit flowCommand(kStop); });
    }
    AddSilenceMarks();
    SDlgFlowBase::Initialize();
}

void SDlgFlow::AddSilenceMarks() {
    // Under the elapsed time (the window is too narrow for them beside it): a small mark per
    // side, shown while that side carries no sound.
    auto* layout = qobject_cast<QBoxLayout*>(this->layout());
    if (flowTime_ == nullptr || layout == nullptr || micSilent_ != nullptr) {
        return;
    }
    // The slot is noted before the label is taken out, so the new column lands where the time
    // stood.
    const int at = layout->indexOf(flowTime_);
    layout->removeWidget(flowTime_);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(flowTime_);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addStretch();
    // Holds the addresses of the member pointers, so one loop can create both labels and store
    // each in its field.
    const struct {
        QLabel** mark;
        const char* name;
        const char* icon;
        QString tip;
    } marks[] = {
        {&micSilent_, "flow_mic_silent", ":/icons/mic_mute.svg", tr("麦克风已静音或无声音")},
        {&speakSilent_, "flow_speak_silent", ":/icons/speaker_mute.svg", tr("系统声音无声音")},
    };
    for (const auto& entry : marks) {
        auto* mark = new QLabel(this);
        mark->setObjectName(QString::fromLatin1(entry.name));
        mark->setPixmap(QIcon(QString::fromLatin1(entry.icon)).pixmap(QSize(14, 14)));
        mark->setToolTip(entry.tip);
        // Kept in the layout while hidden, so the time does not jump when a mark shows.
        QSizePolicy policy = mark->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        mark->setSizePolicy(policy);
        mark->hide();
        row->addWidget(mark);
        *entry.mark = mark;
    }
    row->addStretch();
    column->addLayout(row);
    layout->insertLayout(at, column);
}

void SDlgFlow::SetSilenceMarks(bool microphone, bool systemSound) {
    // AddSilenceMarks() creates both labels together, so testing one covers the other.
    if (micSilent_ != nullptr) {
        micSilent_->setVisible(microphone);
        speakSilent_->setVisible(systemSound);
    }
}

void SDlgFlow::SetFlowTime(const QString& text) {
    if (flowTime_ != nullptr) {
        flowTime_->setText(text);
    }
}

void SDlgFlow::SetStartButtonState(bool startOffered) {
    if (startOffered) {
        ApplySkin(flowStart_, QStringLiteral("_skin.flow_start"),
                  QStringLiteral(":/icons/start.svg"));
    } else {
        ApplySkin(flowStart_, QStringLiteral("_skin.flow_pause"),
                  QStringLiteral(":/icons/pause.svg"));
    }
}

void SDlgFlow::EnableStopButton(bool enabled) {
    if (flowStop_ != nullptr) {
        flowStop_->setEnabled(enabled);
    }
    menu_->EnableMark(enabled);
}

void SDlgFlow::OnMenuCommand(int id) {
    switch (id) {
    case TrayIconMenu::kHideFlow:
        emit flowCommand(kHide);
        break;
    case TrayIconMenu::kOpenMain:
        emit flowCommand(kShowMain);
        break;
    case TrayIconMenu::kExit:
        emit flowCommand(kExit);
        break;
    case TrayIconMenu::kMark:
        emit flowCommand(kMark);
        break;
    // An id without a case here emits nothing, so a new menu entry needs its own mapping.
    default:
        break;
    }
}

void SDlgFlow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit flowCommand(kToggleMain);
    }
    // QWidget's handler treats a double click as a press, so the base class begins a drag here and
    // ends it at the release that follows.
    SDlgFlowBase::mouseDoubleClickEvent(event);
}

void SDlgFlow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // popup() returns at once, unlike exec(), so the release still reaches the base class
        // right away.
        menu_->popup(QCursor::pos());
    }
    SDlgFlowBase::mouseReleaseEvent(event);
}
