// The photobook tab's section of a project file: the session holds and checks it.
#include "photobook_tab/photobook_tab.h"

namespace photobook_tab {

nlohmann::ordered_json PhotobookTab::to_state() const {
    return _session.to_state();
}

bool PhotobookTab::from_state(const nlohmann::ordered_json& section) {
    if (!_session.restore(section)) {
        return false;
    }
    _thumbs.clear();
    return true;
}

}  // namespace photobook_tab
