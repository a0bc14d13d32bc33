#pragma once

#include <QDialog>
#include <QString>

namespace photobook_tab {

// One photo shown large, with its full path under it.
class PreviewDialog : public QDialog {
    Q_OBJECT

  public:
    explicit PreviewDialog(const QString& path, QWidget* parent = nullptr);
};

}  // namespace photobook_tab
