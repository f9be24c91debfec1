// The choice of the interface language from the locale of the environment.
#include "windows/UiLanguage.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Chinese locales of every territory, codeset and modifier keep the Chinese texts; any other
// locale, and none at all, gets English.
TEST(UiLanguageTest, ChineseLocalesKeepChineseEveryOtherGetsEnglish) {
    const std::pair<const char*, bool> cases[] = {
        {"zh", true},     {"zh_CN", true},        {"zh_CN.UTF-8", true}, {"zh_TW.UTF-8", true},
        {"zh_HK", true},  {"zh_SG.GB2312", true}, {"zh@pinyin", true},   {"en_US.UTF-8", false},
        {"de_DE", false}, {"C", false},           {"C.UTF-8", false},    {"POSIX", false},
        {"", false},      {"zu_ZA.UTF-8", false}, {"zha_CN", false},
    };
    for (const auto& [locale, chinese] : cases)
        EXPECT_EQ(UiLanguage::IsChinese(QString::fromLatin1(locale)), chinese) << locale;
}

// LC_ALL wins over LC_MESSAGES, which wins over LANG; empty ones are skipped.
TEST(UiLanguageTest, MessagesLocaleFollowsTheCLibraryOrder) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", "de_DE.UTF-8"},
        {"", "zh_TW.UTF-8", "en_GB.UTF-8", "zh_TW.UTF-8"},
        {nullptr, nullptr, "zh_CN.UTF-8", "zh_CN.UTF-8"},
        {nullptr, nullptr, nullptr, ""},
    };
    const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const Case& c : cases) {
        const char* values[] = {c.lcAll, c.lcMessages, c.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                qputenv(names[i], values[i]);
            else
                qunsetenv(names[i]);
        }
        EXPECT_EQ(UiLanguage::MessagesLocale().toStdString(), std::string(c.expected));
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

} // namespace
