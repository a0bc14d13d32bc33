#include "photobook_tab/regular_file.h"

#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace photobook_tab {

bool is_regular_file(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
#ifdef _WIN32
    return QFileInfo(path).isFile();
#else
    // stat follows links, so a link is judged by what it points at.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    return S_ISREG(info.st_mode);
#endif
}

}  // namespace photobook_tab
