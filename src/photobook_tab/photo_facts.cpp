#include "photobook_tab/photo_facts.h"

#include <QFileInfo>
#include <exception>

#include "base/file_kind.h"
#include "core/capture_time.h"

namespace photobook_tab {

PhotoFacts read_photo_facts(const QString& path) {
    PhotoFacts facts;
    if (!base::is_regular_file(path)) {
        return facts;
    }
    try {
        facts.taken = photobook_core::capture_datetime(path);
    } catch (const std::exception&) {
        facts.taken.reset();
    }
    facts.size = QFileInfo(path).size();
    return facts;
}

}  // namespace photobook_tab
