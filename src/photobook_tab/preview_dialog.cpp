/*
 * Shows one photo file large: the constructor scales the image into a centred label, puts its full
 * path below as selectable text, and adds a Close button that rejects the dialog.
 */
#include "photobook_tab/preview_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace photobook_tab {

PreviewDialog::PreviewDialog(const QString& path, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QFileInfo(path).fileName());
    resize(900, 680);
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setAlignment(Qt::AlignCenter);
    const QPixmap pixmap(path);
    // A file that cannot be read as an image leaves the label blank; the path and button still
    // show.
    if (!pixmap.isNull()) {
        // Fits within 880×600 keeping proportions: a 4000×3000 photo becomes 800×600.
        picture->setPixmap(pixmap.scaled(880, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    layout->addWidget(picture, 1);
    auto* path_text = new QLabel(path, this);
    path_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(path_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace photobook_tab
