#include "app/RecordingFailureText.h"

#include <QDir>

QString RecordingFailureText::WriteFailedMain(WriteFailure cause) {
    if (cause == WriteFailure::DiskFull) {
        return QStringLiteral("磁盘空间不足，录制结束！");
    }
    return QStringLiteral("录音文件写入失败，录制结束！");
}

QString RecordingFailureText::WriteFailedDetail(WriteFailure cause) {
    switch (cause) {
    case WriteFailure::DiskFull:
        return {};
    case WriteFailure::NoPermission:
        return QStringLiteral("没有写入导出文件夹的权限。");
    case WriteFailure::FileTooLarge:
        return QStringLiteral("文件太大，超出了导出文件夹所在文件系统的上限。");
    case WriteFailure::FolderMissing:
        return QStringLiteral("导出文件夹已不存在。");
    case WriteFailure::Other:
        break;
    }
    return QStringLiteral("写入导出文件夹时出错。");
}

QString RecordingFailureText::OutputFolderLine(const QString& folder, int averror) {
    if (averror == 0) {
        return {};
    }
    const QString shown = QDir::toNativeSeparators(folder);
    switch (WriteFailureFor(averror)) {
    case WriteFailure::FolderMissing:
        return QStringLiteral("导出文件夹不存在：%1").arg(shown);
    case WriteFailure::NoPermission:
        return QStringLiteral("没有写入导出文件夹的权限：%1").arg(shown);
    case WriteFailure::DiskFull:
        return QStringLiteral("导出文件夹所在磁盘空间不足：%1").arg(shown);
    case WriteFailure::FileTooLarge:
    case WriteFailure::Other:
        break;
    }
    return QStringLiteral("无法在导出文件夹中创建文件：%1").arg(shown);
}
