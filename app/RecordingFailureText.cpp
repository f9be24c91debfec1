/*
 * Turns the cause of a failed file operation into a translated sentence for the user. Two
 * functions give the main and second line for a write that failed during a recording; the third
 * starts from an FFmpeg code, sorts it into the same causes and adds the folder. Nothing is kept
 * between calls.
 */
#include "app/RecordingFailureText.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// Looks the text up at call time; QT_TRANSLATE_NOOP only marks a literal for extraction. The
// context here must equal the one in those macros, or the lookup misses and the Chinese source
// text is shown.
QString Text(const char* source) {
    return QCoreApplication::translate("RecordingFailureText", source);
}

} // namespace

QString RecordingFailureText::WriteFailedMain(WriteFailure cause) {
    if (cause == WriteFailure::DiskFull) {
        return Text(QT_TRANSLATE_NOOP("RecordingFailureText", "磁盘空间不足，录制结束！"));
    }
    return Text(QT_TRANSLATE_NOOP("RecordingFailureText", "录音文件写入失败，录制结束！"));
}

QString RecordingFailureText::WriteFailedDetail(WriteFailure cause) {
    switch (cause) {
    case WriteFailure::DiskFull:
        return {};
    case WriteFailure::NoPermission:
        return Text(QT_TRANSLATE_NOOP("RecordingFailureText", "没有写入导出文件夹的权限。"));
    case WriteFailure::FileTooLarge:
        return Text(QT_TRANSLATE_NOOP("RecordingFailureText",
                                      "文件太大，超出了导出文件夹所在文件系统的上限。"));
    case WriteFailure::FolderMissing:
        return Text(QT_TRANSLATE_NOOP("RecordingFailureText", "导出文件夹已不存在。"));
    // Leaves the switch for the general text below, which also serves a value without a case.
    case WriteFailure::Other:
        break;
    }
    return Text(QT_TRANSLATE_NOOP("RecordingFailureText", "写入导出文件夹时出错。"));
}

QString RecordingFailureText::OutputFolderLine(const QString& folder, int averror) {
    if (averror == 0) {
        return {};
    }
    const QString shown = QDir::toNativeSeparators(folder);
    switch (WriteFailureFor(averror)) {
    case WriteFailure::FolderMissing:
        return Text(QT_TRANSLATE_NOOP("RecordingFailureText", "导出文件夹不存在：%1")).arg(shown);
    case WriteFailure::NoPermission:
        return Text(QT_TRANSLATE_NOOP("RecordingFailureText", "没有写入导出文件夹的权限：%1"))
            .arg(shown);
    case WriteFailure::DiskFull:
        return Text(QT_TRANSLATE_NOOP("RecordingFailureText", "导出文件夹所在磁盘空间不足：%1"))
            .arg(shown);
    // Has no wording of its own here, so it shares the general line with Other.
    case WriteFailure::FileTooLarge:
    case WriteFailure::Other:
        break;
    }
    return Text(QT_TRANSLATE_NOOP("RecordingFailureText", "无法在导出文件夹中创建文件：%1"))
        .arg(shown);
}
