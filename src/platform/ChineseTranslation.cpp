/*
 * Sets the default locale to simplified Chinese for China, then loads Qt's qtbase translation for
 * that locale from Qt's translations folder and installs it on the application.
 */
#include "platform/ChineseTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace quorvel {

bool InstallChineseTranslation(QCoreApplication& application) {
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    auto* translator = new QTranslator(&application);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The default locale stays Chinese even when the translation fails to load and false is
        // returned.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace quorvel
