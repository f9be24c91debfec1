#pragma once
// The language of the interface: the texts are written in Chinese, and every locale that is not
// Chinese gets the English translation compiled into the program.
#include <QString>

class QCoreApplication;

class UiLanguage {
public:
    // The locale that decides the language of messages, as the C library reads it: LC_ALL,
    // else LC_MESSAGES, else LANG (the first one set and not empty); empty when none is set.
    static QString MessagesLocale();

    // True for "zh", "zh_CN", "zh_TW.UTF-8", "zh_HK@variant" and the like.
    static bool IsChinese(const QString& locale);

    // Installs the English translation on the application unless the locale is Chinese; the
    // translator belongs to the application. Returns whether it was installed.
    static bool Install(QCoreApplication& app, const QString& locale = MessagesLocale());

    // Installs the English translation whatever the locale (tests of the English interface).
    static bool InstallEnglish(QCoreApplication& app);

    // Removes the translation that Install or InstallEnglish put on the application, if any.
    static void Uninstall(QCoreApplication& app);
};
