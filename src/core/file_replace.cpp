/*
 * Replaces a user's file by writing a new work file beside it and renaming it over the target.
 * write_replacing rejects a folder target, deletes work files that dead processes left for the
 * same target, and creates a uniquely named work file. It lists that file in a lock-free slot for
 * the SIGINT and SIGTERM handler, lets the caller fill it, runs the test hook, and calls
 * replace_file. On any exception the work file is deleted, and an Error's message has the work
 * path replaced by the target path.
 */
#include "core/file_replace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "core/error.h"

#include "core/windows_api.h"
#include <cstdio>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace photobook_core {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Guards before_replace, which set_before_replace writes and write_replacing copies, possibly from
// different threads.
std::mutex hook_mutex;
std::function<void(const QString&, const QString&)> before_replace;

// --- work files removed on SIGINT and SIGTERM ---------------------------------------------
// The handler may only touch memory that needs no lock: a few fixed slots, each free (0),
// being filled (1) or holding a path (2).

#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
// A ninth work file alive at once, or a path that leaves no room for its terminator, gets no slot
// and is not removed on a signal.
constexpr std::size_t SLOT_COUNT = 8;
constexpr std::size_t SLOT_LENGTH = 4096;
struct Slot {
    std::atomic<int> state{0};
    std::array<NativeChar, SLOT_LENGTH> path{};
};
std::array<Slot, SLOT_COUNT> slots;
using Handler = void (*)(int);
std::atomic<Handler> previous_int{SIG_DFL};
std::atomic<Handler> previous_term{SIG_DFL};

void remove_native(const NativeChar* path) {
#ifdef _WIN32
    _wremove(path);
#else
    ::unlink(path);
#endif
}

// Removes only slots in state 2; a slot in state 1 may hold a half-copied path. It then restores
// the earlier handler and raises the signal again, so the default action ends the program or the
// earlier handler runs.
extern "C" void on_stop_signal(int sig) {
    for (Slot& slot : slots) {
        if (slot.state.load() == 2) {
            remove_native(slot.path.data());
        }
    }
    // Then end as the signal would have ended the program (or as its earlier handler does).
    const Handler previous = sig == SIGINT ? previous_int.load() : previous_term.load();
    std::signal(sig, previous);
    std::raise(sig);
}

void install_handlers() {
    static std::once_flag once;
    // Runs once per process. An ignored signal stays ignored, and a failed std::signal resets it
    // to SIG_DFL; in both cases the stored earlier handler stays SIG_DFL.
    std::call_once(once, [] {
        for (const int sig : {SIGINT, SIGTERM}) {
            const Handler previous = std::signal(sig, on_stop_signal);
            if (previous == SIG_IGN || previous == SIG_ERR) {
                // A program that ignores the signal goes on ignoring it.
                std::signal(sig, previous == SIG_ERR ? SIG_DFL : previous);
                continue;
            }
            (sig == SIGINT ? previous_int : previous_term).store(previous);
        }
    });
}

// Keeps a work file listed for the signal handler while it exists.
class SignalCleanup {
  public:
    explicit SignalCleanup(const QString& path) {
        install_handlers();
#ifdef _WIN32
        const std::wstring text = QDir::toNativeSeparators(path).toStdWString();
#else
        const QByteArray text = QFile::encodeName(path);
#endif
        // Uses >= because one more element is needed for the terminating zero.
        if (static_cast<std::size_t>(text.size()) >= SLOT_LENGTH) {
            return;
        }
        for (Slot& candidate : slots) {
            int expected = 0;
            // Claiming the slot by moving it from 0 to 1 keeps two threads from sharing it. State
            // 2 is published only after the path and its terminator are written.
            if (candidate.state.compare_exchange_strong(expected, 1)) {
                std::copy(text.begin(), text.end(), candidate.path.begin());
                candidate.path[static_cast<std::size_t>(text.size())] = 0;
                candidate.state.store(2);
                slot_ = &candidate;
                return;
            }
        }
    }
    // Frees only the slot. By now the file has been renamed or is deleted by write_replacing.
    ~SignalCleanup() {
        if (slot_) {
            slot_->state.store(0);
        }
    }
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;

  private:
    Slot* slot_ = nullptr;
};

// --- naming --------------------------------------------------------------------------------
// ".~kanamiru-<target>-<process>-<random>.tmp": the target's name as a short hash, so that
// the name fits whatever the target's length, and the process, so that leftovers of a
// process that no longer runs can be told from the files of a build still running.

QString target_tag(const QString& target) {
    // Hashes only the file name, not its folder, because work files always sit in the target's
    // folder.
    return QString::fromLatin1(
        QCryptographicHash::hash(QFileInfo(target).fileName().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(8));
}

const QRegularExpression& work_name_pattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\.~kanamiru-([0-9a-f]{8})-(\d{1,10})-[0-9a-z]{8}\.tmp$)"));
    return pattern;
}

// Errs towards "running". A process that exists but may not be queried or signalled
// (ERROR_ACCESS_DENIED, EPERM) counts as alive, so its files are kept.
bool process_runs(qint64 pid) {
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

qint64 own_pid() {
#ifdef _WIN32
    return qint64(GetCurrentProcessId());
#else
    return qint64(::getpid());
#endif
}

// The glob picks out candidates and the pattern confirms the exact name form. Files of this
// process are skipped even though they match, since another write of the same target may be in
// progress here. Failed removals are ignored.
void remove_leftovers(const QString& target) {
    const QFileInfo info(target);
    const QString tag = target_tag(target);
    const QDir folder = info.absoluteDir();
    const QStringList names = folder.entryList({QStringLiteral(".~kanamiru-*.tmp")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = work_name_pattern().match(name);
        if (!match.hasMatch() || match.captured(1) != tag) {
            continue;
        }
        const qint64 pid = match.captured(2).toLongLong();
        if (pid != own_pid() && !process_runs(pid)) {
            QFile::remove(folder.filePath(name));
        }
    }
}

// Creates the work file, so that no other file can take its name.
QString create_work_file(const QString& target) {
    const QDir folder = QFileInfo(target).absoluteDir();
    const QString stem = QStringLiteral(".~kanamiru-%1-%2-").arg(target_tag(target)).arg(own_pid());
    // NewOnly fails when the name is taken, and then another random name is tried. A failure with
    // no file at that path means the folder cannot be written to, which is reported at once. 100
    // collisions in a row are reported as well.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString random;
        for (int i = 0; i < 8; ++i) {
            random += QLatin1Char(
                "0123456789abcdefghijklmnopqrstuvwxyz"[QRandomGenerator::global()->bounded(36)]);
        }
        const QString path = folder.filePath(stem + random + QStringLiteral(".tmp"));
        QFile file(path);
        // The QFile closes when it goes out of scope, leaving an empty file that holds the name.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return path;
        }
        if (QFileInfo::exists(path)) {
            continue;
        }
        throw Error(QStringLiteral("「%1」に書き込めません。\n%2")
                        .arg(native(folder.absolutePath()), file.errorString()));
    }
    throw Error(QStringLiteral("「%1」に作業用のファイルを作れません。")
                    .arg(native(folder.absolutePath())));
}

QString locked_message(const QString& target, const QString& detail) {
    return QStringLiteral(
               "出力ファイル「%1」を上書きできません。ほかのアプリで開いている場合は閉じてくださ"
               "い: %2")
        .arg(native(target), detail);
}

}  // namespace

void set_before_replace(std::function<void(const QString&, const QString&)> hook) {
    std::lock_guard lock(hook_mutex);
    before_replace = std::move(hook);
}

// On Windows, access denied, sharing violations and lock violations count as the target being open
// elsewhere. On POSIX, EISDIR, ENOTEMPTY and EEXIST count as the target being a folder, and
// permission, busy and read-only errors count as the target being locked.
void replace_file(const QString& written, const QString& target) {
    if (QFileInfo(target).isDir()) {
        throw Error(QStringLiteral("出力先「%1」はフォルダです。ファイルの名前を指定してください。")
                        .arg(native(target)));
    }
#ifdef _WIN32
    const std::wstring from = QDir::toNativeSeparators(written).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(target).toStdWString();
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return;
    }
    const DWORD code = GetLastError();
    const QString detail = QStringLiteral("Windows のエラー %1").arg(code);
    if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
        code == ERROR_LOCK_VIOLATION) {
        throw Error(locked_message(target, detail));
    }
    throw Error(QStringLiteral("「%1」を保存できません: %2").arg(native(target), detail));
#else
    if (::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) ==
        0) {
        return;
    }
    const int code = errno;
    const QString detail = QString::fromLocal8Bit(std::strerror(code));
    if (code == EISDIR || code == ENOTEMPTY || code == EEXIST) {
        throw Error(QStringLiteral("出力先「%1」はフォルダです。ファイルの名前を指定してください。")
                        .arg(native(target)));
    }
    if (code == EACCES || code == EPERM || code == EBUSY || code == ETXTBSY || code == EROFS) {
        throw Error(locked_message(target, detail));
    }
    throw Error(QStringLiteral("「%1」を保存できません: %2").arg(native(target), detail));
#endif
}

void write_replacing(const QString& target, const std::function<void(const QString&)>& write) {
    // Checked before leftovers are deleted or a work file is created, so a folder target leaves
    // nothing behind.
    if (QFileInfo(target).isDir()) {
        throw Error(QStringLiteral("出力先「%1」はフォルダです。ファイルの名前を指定してください。")
                        .arg(native(target)));
    }
    remove_leftovers(target);
    const QString work = create_work_file(target);
    // Lives until the function returns, so a signal during writing or renaming removes the work
    // file.
    SignalCleanup on_signal(work);
    try {
        write(work);
        // The hook is copied under the lock and called outside it, so a hook may call
        // set_before_replace without deadlock.
        std::function<void(const QString&, const QString&)> hook;
        {
            std::lock_guard lock(hook_mutex);
            hook = before_replace;
        }
        if (hook) {
            hook(work, target);
        }
        replace_file(work, target);
    } catch (const Error& error) {
        QFile::remove(work);
        QString message = error.message();
        message.replace(native(work), native(target)).replace(work, native(target));
        throw Error(message);
    } catch (...) {
        QFile::remove(work);
        throw;
    }
}

}  // namespace photobook_core
