#pragma once
// The language of the interface: the texts are written in Chinese, and every locale that names
// another language gets the English translation compiled into the program. No locale at all, or
// the C/POSIX locale, names no language and keeps the program's own Chinese texts.
#include <QString>

class QCoreApplication;

class UiLanguage {
public:
    // The locale that decides the language of messages, as the C library reads it: LC_ALL,
    // else LC_MESSAGES, else LANG (the first one set and not empty); empty when none is set.
    static QString MessagesLocale();

    // True for "zh", "zh_CN", "zh_TW.UTF-8", "zh_HK@variant" and the like.
    static bool IsChinese(const QString& locale);

    // True where the interface keeps its Chinese texts: a Chinese locale, or one that names no
    // language ("", "C", "C.UTF-8", "POSIX").
    static bool KeepsChinese(const QString& locale);

    // Installs the English translation on the application unless KeepsChinese(locale); the
    // translator belongs to the application. Returns whether it was installed.
    static bool Install(QCoreApplication& app, const QString& locale = MessagesLocale());

    // Installs the English translation whatever the locale (tests of the English interface).
    static bool InstallEnglish(QCoreApplication& app);

    // Removes the translation that Install or InstallEnglish put on the application, if any.
    static void Uninstall(QCoreApplication& app);
};
