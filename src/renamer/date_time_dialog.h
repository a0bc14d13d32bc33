#pragma once

#include <QDate>
#include <QDialog>
#include <QTime>

#include "renamer/local_datetime.h"

class QCheckBox;
class QDateEdit;
class QTimeEdit;

namespace renamer {

// What the user chose in the date-time dialog.
struct DateTimeChoice {
    bool set_date = false;
    QDate date;
    bool set_time = false;
    QTime time;
    bool sync_ftime = false;
};

// Asks which of date, time of day and file-time sync to change for `count` photos,
// starting from the first photo's date-time `sample`.
class DateTimeDialog : public QDialog {
    Q_OBJECT

  public:
    DateTimeDialog(int count, const LocalDateTime& sample, QWidget* parent = nullptr);

    DateTimeChoice values() const;

    QCheckBox* date_check = nullptr;
    QDateEdit* date_edit = nullptr;
    QCheckBox* time_check = nullptr;
    QTimeEdit* time_edit = nullptr;
    QCheckBox* ftime_check = nullptr;
};

}  // namespace renamer
