#pragma once

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <QTime>

#include "renamer/local_datetime.h"

class QCheckBox;
class QFormLayout;
class QLabel;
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
    // Capture dates go into photos with electronic blackboard data too, breaking their
    // check value: only when the user asked for it.
    bool overwrite_blackboard = false;
};

// Asks which of date, time of day and file-time sync to change for `count` photos,
// starting from the first photo's date-time `sample`.
class DateTimeDialog : public QDialog {
    Q_OBJECT

  public:
    DateTimeDialog(int count, const LocalDateTime& sample, QWidget* parent = nullptr);

    DateTimeChoice values() const;
    // Names the photos among the targets that carry electronic blackboard data: the dialog
    // warns that a date write breaks them and offers, unticked, to write them all the same.
    void set_blackboard_photos(const QStringList& paths);

    QCheckBox* date_check = nullptr;
    QDateEdit* date_edit = nullptr;
    QCheckBox* time_check = nullptr;
    QTimeEdit* time_edit = nullptr;
    QCheckBox* ftime_check = nullptr;
    QLabel* blackboard_note = nullptr;
    QCheckBox* blackboard_check = nullptr;

  private:
    QFormLayout* form_ = nullptr;
};

}  // namespace renamer
