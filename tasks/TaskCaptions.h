#pragma once
// What the task windows show for the task model's texts, in the language of the interface. The
// model keeps and stores its texts in Chinese ("每天" names the daily section of the task file);
// these captions translate them only where they are shown, and map a shown daily date back.
#include <QString>

#include <string>

namespace taskcaption {

QString State(int state);   // "未执行", "执行中", "有冲突", "已完成"
QString Source(int source); // "麦克风", "系统声音", "麦克风和系统声音"
QString Daily();            // "每天"

// A start text or date text with a leading "每天" shown as Daily().
QString Start(const std::wstring& startText);

// The date text a date edit holds: Daily() back to "每天", anything else as it is.
QString StoredDate(const QString& shownDate);

} // namespace taskcaption
