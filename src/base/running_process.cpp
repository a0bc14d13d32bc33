/*
 * Reports this process's id and whether another id still lives: on Windows through a limited query
 * handle, elsewhere through kill with signal 0, which sends nothing.
 */
#include "base/running_process.h"

#include "base/windows_api.h"

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace base {

qint64 own_process_id() {
#ifdef _WIN32
    return qint64(GetCurrentProcessId());
#else
    return qint64(::getpid());
#endif
}

bool process_runs(qint64 pid) {
    // Zero and negative ids address process groups in kill, so they are refused first.
    if (pid <= 0) {
        return false;
    }
#ifdef _WIN32
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process) {
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

}  // namespace base
