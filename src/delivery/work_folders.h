#pragma once

#include <QDateTime>
#include <QString>

// The folders an export makes beside PHOTO while it works: the new folder it fills
// (".~kanamiru-PHOTO-<process>-<random>") and the earlier PHOTO moved aside while the new
// one takes its place (".~kanamiru-old-PHOTO-<process>-<random>"). A killed export leaves
// them behind; the next export into the same folder removes them.
namespace delivery {

// A name for a new work folder of this process.
QString new_work_folder_name();

// Removes from target_dir the work folders no export is using any more: those of processes
// that no longer run, those of earlier versions (no process in the name) older than a day,
// and any older than two days (their process id taken by another program since). Only
// real folders holding nothing but files and real folders go: a link, a junction or
// anything else below a name is left alone, and so is every other name. now is the time
// the ages are measured against. Returns how many were removed; never throws.
int remove_leftover_work_folders(const QString& target_dir,
                                 const QDateTime& now = QDateTime::currentDateTimeUtc());

}  // namespace delivery
