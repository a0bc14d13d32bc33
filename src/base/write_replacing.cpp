#include "base/write_replacing.h"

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
#include <mutex>

#include <algorithm>
#include <cstdio>

#include "base/error.h"
#include "base/file_kind.h"
#include "base/kept_metadata.h"
#include "base/new_file.h"
#include "base/running_process.h"
#include "base/system_error_text.h"
#include "base/windows_api.h"
#include "base/write_fault.h"
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace base {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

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
constexpr std::size_t SLOT_COUNT = 8;
constexpr std::size_t SLOT_LENGTH = 4096;
struct Slot {
    std::atomic<int> state{0};
    std::array<NativeChar, SLOT_LENGTH> path{};
};
std::array<Slot, SLOT_COUNT> slots;
using Handler = void (*)(int);
// Indexed by the signals handled: SIGINT, SIGTERM and, where it exists, SIGHUP (a closed
// terminal or a logged-out session ends a build as surely as SIGTERM does).
#ifdef SIGHUP
constexpr std::array<int, 3> HANDLED_SIGNALS{SIGINT, SIGTERM, SIGHUP};
#else
constexpr std::array<int, 2> HANDLED_SIGNALS{SIGINT, SIGTERM};
#endif
std::array<std::atomic<Handler>, HANDLED_SIGNALS.size()> previous_handlers{};

std::size_t signal_index(int sig) {
    for (std::size_t i = 0; i < HANDLED_SIGNALS.size(); ++i) {
        if (HANDLED_SIGNALS[i] == sig) {
            return i;
        }
    }
    return 0;
}

void remove_native(const NativeChar* path) {
#ifdef _WIN32
    _wremove(path);
#else
    ::unlink(path);
#endif
}

extern "C" void on_stop_signal(int sig) {
    for (Slot& slot : slots) {
        if (slot.state.load() == 2) {
            remove_native(slot.path.data());
        }
    }
    // Then end as the signal would have ended the program (or as its earlier handler does).
    Handler previous = previous_handlers[signal_index(sig)].load();
    if (!previous) {
        previous = SIG_DFL;
    }
    std::signal(sig, previous);
    std::raise(sig);
}

void install_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int sig : HANDLED_SIGNALS) {
            const Handler previous = std::signal(sig, on_stop_signal);
            if (previous == SIG_IGN || previous == SIG_ERR) {
                // A program that ignores the signal goes on ignoring it.
                std::signal(sig, previous == SIG_ERR ? SIG_DFL : previous);
                continue;
            }
            previous_handlers[signal_index(sig)].store(previous);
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
        if (static_cast<std::size_t>(text.size()) >= SLOT_LENGTH) {
            return;
        }
        for (Slot& candidate : slots) {
            int expected = 0;
            if (candidate.state.compare_exchange_strong(expected, 1)) {
                std::copy(text.begin(), text.end(), candidate.path.begin());
                candidate.path[static_cast<std::size_t>(text.size())] = 0;
                candidate.state.store(2);
                slot_ = &candidate;
                return;
            }
        }
    }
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

// Creates path only if no file of that name exists. 0 on success, else the system's code.
int create_exclusive(const QString& path) {
#ifdef _WIN32
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return int(GetLastError());
    }
    CloseHandle(file);
    return 0;
#else
    const int file =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0) {
        return errno;
    }
    ::close(file);
    return 0;
#endif
}

bool is_name_taken(int code) {
#ifdef _WIN32
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
#else
    return code == EEXIST;
#endif
}

// Creates the work file, so that no other file can take its name; a name that exists
// (a user's file, however it is named) is never opened, only skipped.
QString create_work_file(const QString& target) {
    const QDir folder = QFileInfo(target).absoluteDir();
    const QString stem = QStringLiteral(".~kanamiru-%1-%2-")
                             .arg(target_tag(target), QString::number(own_process_id()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString random;
        for (int i = 0; i < 8; ++i) {
            random += QLatin1Char(
                "0123456789abcdefghijklmnopqrstuvwxyz"[QRandomGenerator::global()->bounded(36)]);
        }
        const QString path = folder.filePath(stem + random + QStringLiteral(".tmp"));
        const int code = create_exclusive(path);
        if (code == 0) {
            return path;
        }
        if (is_name_taken(code)) {
            continue;
        }
        throw Error(QStringLiteral("「%1」に書き込めません: %2")
                        .arg(native(folder.absolutePath()), system_error_message(code)));
    }
    throw Error(QStringLiteral("「%1」に作業用のファイルを作れません。")
                    .arg(native(folder.absolutePath())));
}

// True when something that is no regular file (a device, a pipe, a link to one) has the
// target's name: replacing it would put a file where the user keeps something else.
bool names_special_file(const QString& target) {
#ifdef _WIN32
    const QFileInfo info(target);
    return info.exists() && !is_regular_file(target);
#else
    struct stat own {};
    if (::lstat(QFile::encodeName(target).constData(), &own) != 0) {
        return false;  // nothing there yet
    }
    if (S_ISLNK(own.st_mode)) {
        struct stat pointed {};
        // A dangling link is replaced like a missing file.
        return ::stat(QFile::encodeName(target).constData(), &pointed) == 0 &&
               !S_ISREG(pointed.st_mode);
    }
    return !S_ISREG(own.st_mode);
#endif
}

QString locked_message(const QString& target, const QString& detail) {
    return QStringLiteral(
               "出力ファイル「%1」を上書きできません。ほかのアプリで開いている場合は閉じてくださ"
               "い: %2")
        .arg(native(target), detail);
}

std::atomic<int> write_fault_at{0};
std::atomic<int> writes_counted{0};

[[noreturn]] void throw_write_error(const QString& path, int code) {
    throw Error(
        QStringLiteral("「%1」に書き込めません: %2").arg(native(path), system_error_message(code)));
}

}  // namespace

void remove_leftover_work_files(const QString& target) {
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
        if (pid != own_process_id() && !process_runs(pid)) {
            QFile::remove(folder.filePath(name));
        }
    }
}

QString create_scratch_work_file(const QString& target) {
    return create_work_file(target);
}

void set_write_fault(int nth_write) {
    writes_counted.store(0);
    write_fault_at.store(nth_write);
}

bool next_write_fails() {
    const int fault = write_fault_at.load();
    return fault > 0 && writes_counted.fetch_add(1) + 1 == fault;
}

void write_new_file(const QString& path, const QByteArray& data) {
    NewFile file(path);
    if (!file.open() || !file.write(data.constData(), data.size()) || !file.commit()) {
        throw Error(file.error_message());
    }
}

void write_file_replacing(const QString& target, const QByteArray& data) {
    write_replacing(target, [&](const QString& work) { write_new_file(work, data); });
}

void flush_to_disk(const QString& path) {
#ifdef _WIN32
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw_write_error(path, int(GetLastError()));
    }
    const bool flushed = FlushFileBuffers(file);
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (!flushed) {
        throw_write_error(path, int(code));
    }
#else
    int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0 && errno == EACCES) {
        // A work file given a write-only target's permissions can still be flushed.
        file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    }
    if (file < 0) {
        throw_write_error(path, errno);
    }
    const int result = ::fsync(file);
    const int code = errno;
    ::close(file);
    if (result != 0) {
        throw_write_error(path, code);
    }
#endif
}

void set_before_replace(std::function<void(const QString&, const QString&)> hook) {
    std::lock_guard lock(hook_mutex);
    before_replace = std::move(hook);
}

void replace_file(const QString& written, const QString& target) {
    if (QFileInfo(target).isDir()) {
        throw Error(QStringLiteral("出力先「%1」はフォルダです。ファイルの名前を指定してください。")
                        .arg(native(target)));
    }
#ifdef _WIN32
    const std::wstring from = QDir::toNativeSeparators(written).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(target).toStdWString();
    DWORD code = ERROR_SUCCESS;
    const DWORD old_attributes = GetFileAttributesW(to.c_str());
    if (old_attributes != INVALID_FILE_ATTRIBUTES) {
        // ReplaceFileW gives the new file the old one's attributes, security descriptor and
        // creation time, which a plain move would drop.
        if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                         nullptr, nullptr)) {
            // Not every implementation carries the attributes over (wine does not): set
            // the ones a user gives a file again, as a changed file it is also to archive.
            const DWORD kept =
                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
            const DWORD now = GetFileAttributesW(to.c_str());
            if (now != INVALID_FILE_ATTRIBUTES && (now & kept) != (old_attributes & kept)) {
                SetFileAttributesW(to.c_str(), (old_attributes & kept) | FILE_ATTRIBUTE_ARCHIVE);
            }
            return;
        }
        code = GetLastError();
        // Only this failure leaves the target gone and the new file under its own name: the
        // move below puts it in place. After any other the target is as it was.
        if (code != ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
            const QString detail = system_error_message(int(code));
            if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
                code == ERROR_LOCK_VIOLATION || code == ERROR_UNABLE_TO_REMOVE_REPLACED) {
                throw Error(locked_message(target, detail));
            }
            throw Error(QStringLiteral("「%1」を保存できません: %2").arg(native(target), detail));
        }
    }
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return;
    }
    code = GetLastError();
    const QString detail = system_error_message(int(code));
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
    const QString detail = system_error_message(code);
    if (code == EISDIR || code == ENOTEMPTY || code == EEXIST) {
        throw Error(QStringLiteral("出力先「%1」はフォルダです。ファイルの名前を指定してください。")
                        .arg(native(target)));
    }
    if (code == EBUSY || code == ETXTBSY) {
        throw Error(locked_message(target, detail));
    }
    throw Error(QStringLiteral("「%1」を保存できません: %2").arg(native(target), detail));
#endif
}

void write_replacing(const QString& target, const std::function<void(const QString&)>& write) {
    if (QFileInfo(target).isDir()) {
        throw Error(QStringLiteral("出力先「%1」はフォルダです。ファイルの名前を指定してください。")
                        .arg(native(target)));
    }
    if (names_special_file(target)) {
        throw Error(QStringLiteral("「%1」は通常のファイルではないため、上書きしません。")
                        .arg(native(target)));
    }
    if (is_read_only(target)) {
        throw Error(QStringLiteral("「%1」に書き込めません: 読み取り専用に設定されています")
                        .arg(native(target)));
    }
    remove_leftover_work_files(target);
    const QString work = create_work_file(target);
    SignalCleanup on_signal(work);
    try {
        narrow_like(target, work);
        write(work);
        // The writer may have made the work file anew (a library's own replacing): what
        // the target keeps is given to the file as it is now.
        copy_metadata(target, work);
        flush_to_disk(work);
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

}  // namespace base
