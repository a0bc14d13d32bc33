/*
 * Converts between INI text and a key/value map by letting QSettings do all the reading and
 * writing on a throwaway file. parse_ini writes the given bytes to that file and has QSettings
 * read every key back. format_ini has QSettings write the values there, syncs, and returns the
 * file's bytes. Each call makes its own Scratch, so calls share no state, and the folder with
 * everything in it is gone when the function returns.
 */
#include "settings_store/ini_text.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "base/error.h"
#include "base/system_error_text.h"

namespace settings_store {

namespace {

// A temporary folder for one INI file, removed with everything Qt put there.
class Scratch {
  public:
    // QTemporaryDir replaces the trailing XXXXXX with random characters, so two calls at once get
    // separate folders.
    Scratch() : dir_(QDir(QDir::tempPath()).filePath(QStringLiteral("kanamiru-settings-XXXXXX"))) {
        if (!dir_.isValid()) {
            throw base::Error(QStringLiteral("設定を扱うための一時フォルダを作れません: %1")
                                  .arg(base::system_error_message(dir_.errorString())));
        }
    }
    QString file() const { return dir_.filePath(QStringLiteral("settings.ini")); }

  private:
    // Removes its folder and contents when destroyed, which ends every use of the scratch file.
    QTemporaryDir dir_;
};

[[noreturn]] void fail(const QString& detail) {
    throw base::Error(QStringLiteral("設定の一時ファイルを書けません: %1")
                          .arg(base::system_error_message(detail)));
}

}  // namespace

QVariantMap parse_ini(const QByteArray& text) {
    const Scratch scratch;
    {
        // The QFile lives in its own block so it is closed before QSettings opens the same path.
        QFile file(scratch.file());
        // A short write counts as a failure, since a cut-off file would quietly parse to fewer
        // keys.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush()) {
            fail(file.errorString());
        }
    }
    QVariantMap values;
    const QSettings ini(scratch.file(), QSettings::IniFormat);
    for (const QString& key : ini.allKeys()) {
        values.insert(key, ini.value(key));
    }
    return values;
}

QByteArray format_ini(const QVariantMap& values) {
    const Scratch scratch;
    {
        // Scoped so that QSettings has finished with the file before the bytes are read back
        // below.
        QSettings ini(scratch.file(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it) {
            ini.setValue(it.key(), it.value());
        }
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            throw base::Error(QStringLiteral("設定の一時ファイル「%1」を書けません。")
                                  .arg(QDir::toNativeSeparators(scratch.file())));
        }
    }
    QFile file(scratch.file());
    // When nothing was written, as with an empty map, there is no file and the text is empty.
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        fail(file.errorString());
    }
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(file.errorString());
    }
    return text;
}

}  // namespace settings_store
