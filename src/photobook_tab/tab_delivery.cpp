// The photobook tab's electronic delivery: the dialog over the tab's session.
#include "photobook_tab/delivery_dialog.h"
#include "photobook_tab/photobook_tab.h"

namespace photobook_tab {

void PhotobookTab::open_delivery() {
    if (_session.root().isEmpty() || _session.delivery_rows().empty()) {
        return;
    }
    DeliveryDialog dialog(_session, this);
    dialog.setObjectName(QStringLiteral("delivery_dialog"));
    dialog.exec();
}

}  // namespace photobook_tab
