#pragma once

namespace photobook_tab {

// The per-photo flags of the electronic delivery that the photo grid toggles and marks.
enum class DeliveryFlag {
    representative,  // 代表写真
    frequency,       // 提出頻度写真
};

}  // namespace photobook_tab
