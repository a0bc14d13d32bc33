/*
 * Checks a settings file before any INI reader sees it. read_settings_file goes through existence,
 * regular-file kind, size on disk, opening, a capped read and a scan for long "@Variant(" values.
 * It stops at the first problem and returns it as a Japanese sentence naming the file.
 * settings_file_problem returns that result alone.
 */
#include "settings_store/settings_file_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/file_kind.h"
#include "base/system_error_text.h"

namespace settings_store {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// True when one logical line (continued over lines ending in "\") holds a "@Variant("
// value longer than MAX_VARIANT_VALUE_LENGTH.
bool has_overlong_variant(const QByteArray& text) {
    static const QByteArray marker("@Variant(");
    qsizetype from = 0;
    // Each pass measures from a marker to the end of its logical line: a marker at byte 10 whose
    // line, through one "\" continuation, ends at byte 5000 spans 4990 bytes and is refused.
    while ((from = text.indexOf(marker, from)) >= 0) {
        qsizetype end = from;
        while (end < text.size()) {
            const qsizetype newline = text.indexOf('\n', end);
            if (newline < 0) {
                end = text.size();
                break;
            }
            qsizetype before = newline;
            // A "\r\n" ending is stepped over, so the backslash test looks at the last character
            // before the line break.
            if (before > 0 && text[before - 1] == '\r') {
                --before;
            }
            end = newline + 1;
            // With before at 0 nothing precedes the break, so the logical line ends here.
            if (before == 0 || text[before - 1] != '\\') {
                break;
            }
        }
        if (end - from > MAX_VARIANT_VALUE_LENGTH) {
            return true;
        }
        // The search resumes just past this marker, so a later marker on the same logical line is
        // measured again from its own start.
        from += marker.size();
    }
    return false;
}

}  // namespace

SettingsFileText read_settings_file(const QString& path) {
    SettingsFileText read;
    const QFileInfo info(path);
    // QFileInfo reports a dangling link as not existing, yet it is still counted as a file, so it
    // reaches the regular-file check instead of being taken as absent.
    if (!info.exists() && !info.isSymLink()) {
        return read;
    }
    read.exists = true;
    if (!base::is_regular_file(path)) {
        read.problem = QStringLiteral(
                           "設定ファイル「%1」が通常のファイルではありません（名前付きパイプや"
                           "デバイス、またはそれへのリンクです）。")
                           .arg(native(path));
        return read;
    }
    // Checking the size before opening keeps a huge file from being read at all.
    if (info.size() > MAX_SETTINGS_FILE_SIZE) {
        read.problem = QStringLiteral("設定ファイル「%1」が大きすぎます（%2 バイト）。")
                           .arg(native(path), QString::number(info.size()));
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.problem = QStringLiteral("設定ファイル「%1」を読めません: %2")
                           .arg(native(path), base::system_error_message(file.errorString()));
        return read;
    }
    // Asking for one byte past the limit catches a file that grew after the size check: a file of
    // limit+1 bytes yields limit+1 bytes and is refused.
    QByteArray text = file.read(MAX_SETTINGS_FILE_SIZE + 1);
    if (text.size() > MAX_SETTINGS_FILE_SIZE) {
        read.problem = QStringLiteral("設定ファイル「%1」が大きすぎます。").arg(native(path));
        return read;
    }
    if (file.error() != QFileDevice::NoError) {
        read.problem = QStringLiteral("設定ファイル「%1」を読めません: %2")
                           .arg(native(path), base::system_error_message(file.errorString()));
        return read;
    }
    if (has_overlong_variant(text)) {
        read.problem = QStringLiteral(
                           "設定ファイル「%1」が壊れています（読み込めないほど深く入れ子に"
                           "なった値があります）。")
                           .arg(native(path));
        return read;
    }
    read.text = std::move(text);
    return read;
}

std::optional<QString> settings_file_problem(const QString& path) {
    return read_settings_file(path).problem;
}

}  // namespace settings_store
