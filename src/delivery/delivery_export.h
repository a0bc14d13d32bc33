#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "delivery/delivery_types.h"
#include "delivery/exact_copy.h"

namespace delivery {

struct ExportOptions {
    // Folders the photos come from (the parent folder of the book): the delivery may not
    // go inside them.
    QStringList photo_trees;
    // An official document type file to copy as PHOTO05.DTD; empty: the program's own.
    QString dtd_file;
    // An existing PHOTO folder in the target is replaced only when the user said so.
    bool replace_existing = false;
};

struct ExportResult {
    QString folder;  // the PHOTO folder made
    int photos = 0;
    qint64 bytes = 0;
    // An old PHOTO folder that was moved aside and could not be removed, else empty.
    QString left_aside;
};

// What stands in the way of writing into target_dir before anything is written: the target
// inside a photo folder, a file where the folder should be, an existing PHOTO folder the
// user has not agreed to replace. Empty when nothing does.
QString target_refusal(const QString& target_dir, const ExportOptions& options,
                       const DeliveryPlan& plan);

// The PHOTO folder under target_dir (made when missing): PHOTO.XML, the document type, and
// PIC with every photo copied byte for byte with its modification time and checked against
// its source. Everything is made in a new folder beside it, which takes PHOTO's place only
// when complete; on any failure or a stop it is removed and an earlier PHOTO stays as it
// was. progress gets (photos copied, all photos). Throws base::Error (refusals and failures,
// the user's message) or ExportCancelled.
ExportResult write_delivery(const DeliveryPlan& plan, const QString& target_dir,
                            const ExportOptions& options, const CopyControl& control = {},
                            const std::function<void(int, int)>& progress = {});

}  // namespace delivery
