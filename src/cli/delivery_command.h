#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

namespace photobook_cli {

struct DeliveryRequest {
    QString target_dir;    // DIR of --delivery: the PHOTO folder goes into it
    QString project_file;  // --project: rows, order, classes and edits from a saved project
    QStringList folders;   // parent folders, when no project is given
    bool replace = false;  // --replace: an existing PHOTO folder may be replaced
};

// Writes the electronic delivery folder and prints what happened: the problems as NG
// lines (or "   ! " for warnings), then "OK -> " and the folder. True when it was written.
bool run_delivery(const DeliveryRequest& request, std::ostream& out);

}  // namespace photobook_cli
