#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTabWidget;
class QTextBrowser;

namespace app {

// The LICENSES folder beside the executable, with the licence texts of the components.
QString licenses_folder();

// All user help in one window: getting started, the two tabs' pages, the electronic
// delivery and the open-source notices.
class AboutDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int PAGE_START = 0;
    static constexpr int PAGE_RENAME = 1;
    static constexpr int PAGE_BOOK = 2;
    static constexpr int PAGE_DELIVERY = 3;
    static constexpr int PAGE_LICENSE = 4;

    // A page outside the five opens the nearest one.
    explicit AboutDialog(QWidget* parent = nullptr, int page = PAGE_START);

    QTabWidget* tabs = nullptr;
    QTextBrowser* start_view = nullptr;
    QTextBrowser* rename_view = nullptr;
    QTextBrowser* book_view = nullptr;
    QTextBrowser* delivery_view = nullptr;
    QTextBrowser* license_view = nullptr;
    QPushButton* licenses_btn = nullptr;

  private:
    void open_licenses_folder();
};

}  // namespace app
