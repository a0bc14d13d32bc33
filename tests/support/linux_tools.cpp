/*
 * Detects at run time whether a Windows build is running under wine, and words a skip reason for
 * tests that need Linux tools, which cannot start there. Builds for other platforms always answer
 * false, so no test is skipped on their account.
 */
#include "support/linux_tools.h"

#include "base/windows_api.h"

namespace test_support {

bool running_under_wine() {
#ifdef _WIN32
    // wine's ntdll exports its version; Windows' does not.
    static const bool wine = [] {
        // Evaluated once per process through the static initialiser; later calls return the stored
        // answer.
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
#else
    return false;
#endif
}

QString linux_tools_skip_reason(const QString& what) {
    // An empty reason means the tool can be started and the test should run.
    if (!running_under_wine()) {
        return {};
    }
    return QStringLiteral(
               "needs %1, a Linux program that the Windows build cannot start under wine; "
               "scripts/test-windows checks the Windows workbooks with it on the Linux side")
        .arg(what);
}

}  // namespace test_support
