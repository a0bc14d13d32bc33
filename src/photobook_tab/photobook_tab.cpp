#include "photobook_tab/photobook_tab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "settings_store/settings.h"
#include "settings_store/settings_keys.h"
#include "theme/theme.h"

namespace photobook_tab {

PhotobookTab::PhotobookTab(settings_store::Settings& settings, QWidget* parent)
    : QWidget(parent), settings(settings), _view_mode(settings.photo_view_mode()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);

    path_label = new QLabel(QStringLiteral("―"), this);
    path_label->setStyleSheet(
        QStringLiteral("padding:3px 6px; background:#263238; color:#4fc3f7; font-weight:bold;"));
    outer->addWidget(path_label);

    table = new QTableWidget(this);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    outer->addWidget(table, 1);

    auto* bottom = new QHBoxLayout();
    status = new QLabel(QStringLiteral("親フォルダを選んでください"), this);
    bottom->addWidget(status, 1);
    bottom->addWidget(new QLabel(QStringLiteral("保存名:"), this));
    outname_edit = new QLineEdit(this);
    outname_edit->setMinimumWidth(240);
    bottom->addWidget(outname_edit);
    bottom->addWidget(new QLabel(QStringLiteral(".xlsx"), this));
    build_btn = new QPushButton(QStringLiteral("(Ctrl+Enter) 写真帳を作成"), this);
    build_btn->setFixedHeight(32);
    build_btn->setStyleSheet(theme::primary_button());
    build_btn->setToolTip(
        QStringLiteral("選んだフォルダをシートにして、写真を一気に貼り付けます\n"
                       "このタブにいる間は Ctrl+Enter を押しても同じです"));
    bottom->addWidget(build_btn);
    outer->addLayout(bottom);

    _update_build_button();
}

void PhotobookTab::load_root(const QString& new_root, bool /*keep*/) {
    root = new_root;
    path_label->setText(root.isEmpty() ? QStringLiteral("―") : root);
    _update_build_button();
}

void PhotobookTab::toggle_view_mode() {
    const auto& modes = settings_store::PHOTO_VIEW_MODES;
    const auto it = std::find_if(modes.begin(), modes.end(),
                                 [&](const char* m) { return _view_mode == QLatin1String(m); });
    const std::size_t next =
        it == modes.end() ? 0 : (std::size_t(it - modes.begin()) + 1) % modes.size();
    _view_mode = QString::fromLatin1(modes[next]);
    settings.set_photo_view_mode(_view_mode);
}

nlohmann::ordered_json PhotobookTab::to_state() const {
    return nlohmann::ordered_json::object();
}

bool PhotobookTab::from_state(const nlohmann::ordered_json& state) {
    // Nothing of a section can be restored yet, so only the empty one that to_state gives
    // is accepted; anything else is refused rather than silently dropped.
    return state.is_object() && state.empty();
}

void PhotobookTab::clear_all() {
    table->setRowCount(0);
    load_root(QString(), false);
}

void PhotobookTab::stop_threads() {}

void PhotobookTab::on_settings_changed() {
    _update_build_button();
}

void PhotobookTab::_update_build_button() {
    build_btn->setEnabled(table->rowCount() > 0);
}

}  // namespace photobook_tab
