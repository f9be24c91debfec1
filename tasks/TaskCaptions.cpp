/*
 * Looks captions up afresh on each call and caches nothing, so a caption follows the translator
 * installed at that moment. The lookups share one helper and one context; the table of literals
 * gives the translation tools something to collect and is not read at run time.
 */
#include "tasks/TaskCaptions.h"

#include "tasks/TaskText.h"

#include <QCoreApplication>

namespace {

// The model's texts as source texts of the translation (context "TaskText").
[[maybe_unused]] const char* const kSourceTexts[] = {
    QT_TRANSLATE_NOOP("TaskText", "未执行"),           QT_TRANSLATE_NOOP("TaskText", "执行中"),
    QT_TRANSLATE_NOOP("TaskText", "有冲突"),           QT_TRANSLATE_NOOP("TaskText", "已完成"),
    QT_TRANSLATE_NOOP("TaskText", "麦克风"),           QT_TRANSLATE_NOOP("TaskText", "系统声音"),
    QT_TRANSLATE_NOOP("TaskText", "麦克风和系统声音"), QT_TRANSLATE_NOOP("TaskText", "每天"),
};

// The UTF-8 bytes are a temporary that lives until the call returns. A text without a translation
// comes back unchanged.
QString Translate(const std::wstring& text) {
    return QCoreApplication::translate("TaskText",
                                       QString::fromStdWString(text).toUtf8().constData());
}

} // namespace

namespace taskcaption {

QString State(int state) {
    return Translate(tasktext::StateText(state));
}

QString Source(int source) {
    return Translate(tasktext::SourceText(source));
}

QString Daily() {
    return Translate(std::wstring(tasktext::kDaily));
}

QString Start(const std::wstring& startText) {
    const std::wstring daily(tasktext::kDaily);
    // A text shorter than the prefix compares unequal, so substr below never starts past the end.
    // "每天 08:00:00" keeps " 08:00:00" behind the translated word.
    if (startText.compare(0, daily.size(), daily) != 0)
        return QString::fromStdWString(startText);
    return Daily() + QString::fromStdWString(startText.substr(daily.size()));
}

QString StoredDate(const QString& shownDate) {
    if (shownDate == Daily())
        return QString::fromStdWString(std::wstring(tasktext::kDaily));
    return shownDate;
}

} // namespace taskcaption
