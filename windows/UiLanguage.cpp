/*
 * Chooses between the Chinese source texts and an English translator. Install tests the locale and
 * passes anything not Chinese, an empty locale included, on to InstallEnglish, which makes a named
 * translator a child of the application. That name is how later calls find it again, as no pointer
 * is kept here.
 */
#include "windows/UiLanguage.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace {

// The compiled translation, built from resources/translations/sonaverk_en.ts.
const QString kEnglishQm = QStringLiteral(":/i18n/sonaverk_en.qm");
const char kTranslatorName[] = "sonaverk_ui_translator";

} // namespace

QString UiLanguage::MessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

bool UiLanguage::IsChinese(const QString& locale) {
    // The language is what comes before the territory ("_"), codeset (".") or modifier ("@").
    qsizetype end = locale.size();
    // The earliest separator wins whatever the loop order: in "zh_TW.UTF-8" the "_" is at 2 and
    // the "." at 5, so `end` stays 2 and "zh" is compared.
    for (const QChar separator : {u'_', u'.', u'@', u'-'}) {
        const qsizetype at = locale.indexOf(separator);
        if (at >= 0 && at < end)
            end = at;
    }
    return locale.left(end).compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0;
}

bool UiLanguage::Install(QCoreApplication& app, const QString& locale) {
    if (IsChinese(locale))
        return false;
    return InstallEnglish(app);
}

bool UiLanguage::InstallEnglish(QCoreApplication& app) {
    // A repeated call reports success without stacking a second translator.
    if (app.findChild<QTranslator*>(QLatin1String(kTranslatorName), Qt::FindDirectChildrenOnly))
        return true;
    auto translator = std::make_unique<QTranslator>();
    translator->setObjectName(QLatin1String(kTranslatorName));
    // Until both steps succeed the unique_ptr keeps ownership, so a failure destroys the
    // translator.
    if (!translator->load(kEnglishQm) || !QCoreApplication::installTranslator(translator.get()))
        return false;
    translator.release()->setParent(&app); // the application ends it
    return true;
}

void UiLanguage::Uninstall(QCoreApplication& app) {
    auto* translator =
        app.findChild<QTranslator*>(QLatin1String(kTranslatorName), Qt::FindDirectChildrenOnly);
    if (!translator)
        return;
    QCoreApplication::removeTranslator(translator);
    // Parented to the application: handing it back to Qt ends it without a raw delete.
    translator->setParent(nullptr);
    std::unique_ptr<QTranslator> owned(translator);
}
