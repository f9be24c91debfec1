/*
 * Builds the texts of desktop notifications and decides whether they are sent. The constructor
 * reads the on/off setting once. Task and stop events go through NotifyWhileHidden, which needs
 * the setting on and the main window out of sight; taken hotkeys need the setting alone, and a
 * silent side is sent unconditionally.
 */
#include "app/DesktopNotices.h"

#include "app/CSettingsStore.h"
#include "app/DesktopNotifier.h"
#include "app/HotKeyStore.h"
#include "common/CFileIni.h"
#include "windows/VirtualKey.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>

DesktopNotices::DesktopNotices(QWidget* mainDlg)
    : QObject(mainDlg), mainDlg_(mainDlg), notifier_(new DesktopNotifier(this)) {
    const QString file = CSettingsStore::SettingsFile();
    // Without a settings file, or without the key in it, enabled_ keeps its default of true. A
    // later change to the file is not seen by this object.
    if (QFileInfo::exists(file)) {
        CFileIni ini;
        ini.SetFile(file.toStdWString());
        ini.SetSection(L"Settings");
        bool enabled = true;
        if (ini.GetBool(L"notify", enabled)) {
            enabled_ = enabled;
        }
    }
    // The connection is to the notifier itself, so a click on a notification that other code sent
    // through Notifier() leads here too.
    connect(notifier_, &DesktopNotifier::activated, this, &DesktopNotices::showMainWindowRequested);
}

void DesktopNotices::HotkeysTaken(const HotkeyTable& table, const std::vector<int32_t>& takenIds) {
    if (!enabled_ || takenIds.empty()) {
        return;
    }
    QStringList names;
    // Walking the table instead of takenIds gives the names in table order, and an id repeated in
    // takenIds does not repeat its name. Several taken hotkeys share one notification.
    for (const HotkeyEntry& entry : table) {
        if (std::find(takenIds.begin(), takenIds.end(), entry.id) != takenIds.end()) {
            names << HotKeyStore::Label(entry.id).trimmed() + QStringLiteral("（") +
                         VirtualKey::Describe(entry.virtualKey, entry.modifiers) +
                         QStringLiteral("）");
        }
    }
    notifier_->Notify(QCoreApplication::translate("DesktopNotices", "热键设置失败"),
                      names.join(QStringLiteral("、")) +
                          QCoreApplication::translate("DesktopNotices",
                                                      " 已被其他程序占用，请在“更多设置”中更换。"));
}

void DesktopNotices::TaskStarted() {
    NotifyWhileHidden(QCoreApplication::translate("DesktopNotices", "定时录制已开始"),
                      QCoreApplication::translate("DesktopNotices", "计划任务正在录制。"));
}

void DesktopNotices::TaskFinished() {
    NotifyWhileHidden(QCoreApplication::translate("DesktopNotices", "定时录制已完成"),
                      QCoreApplication::translate("DesktopNotices", "录音文件已保存。"));
}

void DesktopNotices::TaskConflict() {
    NotifyWhileHidden(QCoreApplication::translate("DesktopNotices", "定时录制未能开始"),
                      QCoreApplication::translate("DesktopNotices",
                                                  "任务开始时正在录制或播放，或录制无法启动。"));
}

void DesktopNotices::StoppedByFullDisk() {
    NotifyWhileHidden(QCoreApplication::translate("DesktopNotices", "磁盘空间不足，录制结束！"),
                      QString());
}

void DesktopNotices::StoppedByWriteError() {
    NotifyWhileHidden(QCoreApplication::translate("DesktopNotices", "录制已停止"),
                      QCoreApplication::translate("DesktopNotices", "录音文件无法写入。"));
}

void DesktopNotices::SideSilent(CaptureLane lane) {
    notifier_->Notify(
        lane == CaptureLane::Microphone
            ? QCoreApplication::translate("DesktopNotices", "麦克风已静音或无声音")
            : QCoreApplication::translate("DesktopNotices", "系统声音无声音"),
        QCoreApplication::translate("DesktopNotices", "录音仍在进行，请检查声音设备。"));
}

bool DesktopNotices::MainWindowHidden() const {
    // Qt counts a minimised window as visible, hence the separate test. A window merely covered by
    // others is not hidden here. Once the window is destroyed the QPointer is null, which counts
    // as hidden.
    return mainDlg_ == nullptr || !mainDlg_->isVisible() || mainDlg_->isMinimized();
}

void DesktopNotices::NotifyWhileHidden(const QString& summary, const QString& body) {
    if (enabled_ && MainWindowHidden()) {
        notifier_->Notify(summary, body);
    }
}
