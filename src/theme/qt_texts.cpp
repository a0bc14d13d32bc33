/*
 * Loads Qt's Japanese qtbase translation from the first of two folders that holds it and installs
 * it on the application.
 */
#include "theme/qt_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace theme {

bool install_japanese_qt_texts(QCoreApplication& app) {
    const QStringList folders{
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        // Parented to app, so an installed translator lives as long as the application; one that
        // fails to load is deleted at once.
        auto* translator = new QTranslator(&app);
        if (translator->load(QStringLiteral("qtbase_ja"), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}

}  // namespace theme
