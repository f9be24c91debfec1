// The choice of the interface language from the locale of the environment.
#include "windows/UiLanguage.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Chinese locales of every territory, codeset and modifier keep the Chinese texts, and so does
// a locale that names no language (none, C, POSIX); every other language gets English.
TEST(UiLanguageTest, ChineseLocalesKeepChineseEveryOtherGetsEnglish) {
    struct Case {
        const char* locale;
        bool chinese;
        bool keepsChinese;
    };
    const Case cases[] = {
        {"zh", true, true},          {"zh_CN", true, true},         {"zh_CN.UTF-8", true, true},
        {"zh_TW.UTF-8", true, true}, {"zh_HK", true, true},         {"zh_SG.GB2312", true, true},
        {"zh@pinyin", true, true},   {"en_US.UTF-8", false, false}, {"de_DE", false, false},
        {"C", false, true},          {"C.UTF-8", false, true},      {"POSIX", false, true},
        {"", false, true},           {"zu_ZA.UTF-8", false, false}, {"zha_CN", false, false},
        {"en", false, false},
    };
    for (const Case& c : cases) {
        const QString locale = QString::fromLatin1(c.locale);
        EXPECT_EQ(UiLanguage::IsChinese(locale), c.chinese) << c.locale;
        EXPECT_EQ(UiLanguage::KeepsChinese(locale), c.keepsChinese) << c.locale;
    }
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
