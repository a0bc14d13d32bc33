#include "base/system_error_text.h"

#include "base/windows_api.h"
#ifndef _WIN32
#include <cstring>
#endif

namespace base {

QString system_error_text(int code) {
#ifdef _WIN32
    // FormatMessageW rather than std::system_category: the latter gives the message in
    // the ANSI code page, which would not survive as UTF-8.
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed() : QString();
    LocalFree(buffer);
    return text.isEmpty() ? QStringLiteral("error %1").arg(code) : text;
#else
    return QString::fromLocal8Bit(std::strerror(code));
#endif
}

}  // namespace base
