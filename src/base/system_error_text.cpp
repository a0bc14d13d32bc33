/*
 * Turns a system error code, or only its system text, into what a user reads. sentence_for holds
 * the Japanese sentences for causes a user can act on, system_error_text fetches the system's own
 * wording, and system_error_message joins them as sentence（text）. The text overload runs the other
 * way: it asks system_error_text for each code in KNOWN_CODES and matches the end of the given
 * text against it, so it recognises a text only in the wording this system gives.
 */
#include "base/system_error_text.h"

#include <array>
#include <cerrno>

#include "base/windows_api.h"
#ifndef _WIN32
#include <cstring>
#endif

#if defined(_WIN32) && !defined(ERROR_DISK_QUOTA_EXCEEDED)
#define ERROR_DISK_QUOTA_EXCEEDED 1295L  // Windows' own value; MinGW's winerror.h lacks it
#endif

namespace base {

namespace {

// The sentences, one per cause a user can do something about.
const char* sentence_for(int code) {
#ifdef _WIN32
    switch (DWORD(code)) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "ディスクの空き容量が足りません";
        case ERROR_WRITE_PROTECT:
            return "書き込みが禁止されています。読み取り専用のディスクか、書き込み保護された場所で"
                   "す";
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return "アクセスが許可されていません";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return "ほかのアプリがこのファイルを使用しています。閉じてからやり直してください";
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return "ファイル名またはパスが長すぎます";
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return "ファイルまたはフォルダが見つかりません";
        case ERROR_NOT_READY:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEV_NOT_EXIST:
            return "ドライブの準備ができていないか、取り外されています";
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_IO_DEVICE:
            return "ディスクの読み書きに失敗しました。ドライブが取り外されたか、傷んでいる可能性が"
                   "あります";
        default:
            // nullptr means no sentence: system_error_message(int) then returns the system text
            // alone.
            return nullptr;
    }
#else
    switch (code) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
        // EFBIG, a file past the size limit, is shown as a full disk too.
        case EFBIG:
            return "ディスクの空き容量が足りません";
        case EROFS:
            return "書き込みが禁止されています。読み取り専用のディスクか、書き込み保護された場所で"
                   "す";
        case EACCES:
        case EPERM:
            return "アクセスが許可されていません";
        case ETXTBSY:
        case EBUSY:
            return "ほかのアプリがこのファイルを使用しています。閉じてからやり直してください";
        case ENAMETOOLONG:
            return "ファイル名またはパスが長すぎます";
        case ENOENT:
        case ENOTDIR:
            return "ファイルまたはフォルダが見つかりません";
        case ENXIO:
        case ENODEV:
            return "ドライブの準備ができていないか、取り外されています";
        case EIO:
            return "ディスクの読み書きに失敗しました。ドライブが取り外されたか、傷んでいる可能性が"
                   "あります";
        default:
            return nullptr;
    }
#endif
}

// The codes whose system texts system_error_message(text) recognises.
#ifdef _WIN32
constexpr std::array<int, 8> KNOWN_CODES{ERROR_DISK_FULL,         ERROR_HANDLE_DISK_FULL,
                                         ERROR_WRITE_PROTECT,     ERROR_ACCESS_DENIED,
                                         ERROR_SHARING_VIOLATION, ERROR_FILENAME_EXCED_RANGE,
                                         ERROR_FILE_NOT_FOUND,    ERROR_PATH_NOT_FOUND};
#else
// Every code in either list also has a case in sentence_for, so the text overload never hands
// nullptr to QString::fromUtf8.
constexpr std::array<int, 8> KNOWN_CODES{ENOSPC,       EROFS,  EACCES, EPERM,
                                         ENAMETOOLONG, ENOENT, EIO,    EFBIG};
#endif

}  // namespace

QString system_error_text(int code) {
#ifdef _WIN32
    // FormatMessageW rather than std::system_category: the latter gives the message in
    // the ANSI code page, which would not survive as UTF-8.
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate buffer, hence the LocalFree below;
    // language 0 lets the system choose the user's language.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // trimmed() drops the line break system messages end with; a failed lookup gives length 0 and
    // falls back to "error <code>".
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed() : QString();
    LocalFree(buffer);
    return text.isEmpty() ? QStringLiteral("error %1").arg(code) : text;
#else
    // strerror's text is in the C library's locale encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(code));
#endif
}

QString system_error_message(int code) {
    const QString text = system_error_text(code);
    const char* sentence = sentence_for(code);
    if (!sentence) {
        return text;
    }
    // E.g. ENOSPC on a system whose strerror says "No space left on device" gives the full-disk
    // sentence followed by （No space left on device）.
    return QString::fromUtf8(sentence) + u'（' + text + u'）';
}

QString system_error_message(const QString& system_text) {
    const QString trimmed = system_text.trimmed();
    // The first code in KNOWN_CODES whose text matches wins; with no match the text comes back
    // untrimmed, as it was given.
    for (const int code : KNOWN_CODES) {
        const QString known = system_error_text(code);
        // Libraries put their own words before strerror's: "Write error: No space left".
        if (!known.isEmpty() && trimmed.endsWith(known, Qt::CaseInsensitive)) {
            // The whole trimmed text goes in the parentheses, the library's own words included.
            return QString::fromUtf8(sentence_for(code)) + u'（' + trimmed + u'）';
        }
    }
    return system_text;
}

int disk_full_code() {
#ifdef _WIN32
    return ERROR_DISK_FULL;
#else
    return ENOSPC;
#endif
}

}  // namespace base
