#include "base/system_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/windows_api.h"

namespace {

struct Cause {
    int code;
    const char* sentence;
};

// The common causes a user can act on, in the codes of this system.
const Cause CAUSES[] = {
#ifdef _WIN32
    {ERROR_DISK_FULL, "ディスクの空き容量が足りません"},
    {ERROR_HANDLE_DISK_FULL, "ディスクの空き容量が足りません"},
    {ERROR_WRITE_PROTECT, "書き込みが禁止されています"},
    {ERROR_ACCESS_DENIED, "アクセスが許可されていません"},
    {ERROR_FILENAME_EXCED_RANGE, "ファイル名またはパスが長すぎます"},
    {ERROR_FILE_NOT_FOUND, "ファイルまたはフォルダが見つかりません"},
    {ERROR_PATH_NOT_FOUND, "ファイルまたはフォルダが見つかりません"},
    {ERROR_CRC, "ディスクの読み書きに失敗しました"},
    {ERROR_SHARING_VIOLATION, "ほかのアプリがこのファイルを使用しています"},
#else
    {ENOSPC, "ディスクの空き容量が足りません"},
    {EROFS, "書き込みが禁止されています"},
    {EACCES, "アクセスが許可されていません"},
    {EPERM, "アクセスが許可されていません"},
    {ENAMETOOLONG, "ファイル名またはパスが長すぎます"},
    {ENOENT, "ファイルまたはフォルダが見つかりません"},
    {EIO, "ディスクの読み書きに失敗しました"},
#endif
};

TEST(SystemErrorMessage, CommonCausesGetASentenceWithTheSystemTextAfterIt) {
    for (const Cause& cause : CAUSES) {
        const QString message = base::system_error_message(cause.code);
        const QString text = base::system_error_text(cause.code);
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(cause.sentence))) << message.toStdString();
        EXPECT_TRUE(message.endsWith(u'（' + text + u'）')) << message.toStdString();
#ifndef _WIN32
        // A library that only hands back the words (libzip, libvips) gets the same sentence;
        // such words come from the C library's strerror, which on Windows is not the text
        // the system gives for its own codes.
        const QString library = QStringLiteral("Write error: ") + text;
        EXPECT_TRUE(
            base::system_error_message(library).startsWith(QString::fromUtf8(cause.sentence)))
            << library.toStdString();
#endif
    }
    EXPECT_TRUE(base::system_error_message(base::disk_full_code())
                    .startsWith(QString::fromUtf8("ディスクの空き容量が足りません")));
}

TEST(SystemErrorMessage, OtherCodesAndTextsStayTheSystems) {
#ifdef _WIN32
    const int other = ERROR_INVALID_PARAMETER;
#else
    const int other = EINVAL;
#endif
    EXPECT_EQ(base::system_error_message(other), base::system_error_text(other));
    EXPECT_EQ(base::system_error_message(QStringLiteral("something odd")), "something odd");
}

}  // namespace
