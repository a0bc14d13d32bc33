#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;

namespace renamer {

// Asks for a folder name, offering the remembered names in a drop-down.
class NameInputDialog : public QDialog {
    Q_OBJECT

  public:
    NameInputDialog(const QString& title, const QString& prompt, const QStringList& history,
                    const QString& text = {}, QWidget* parent = nullptr);

    // The typed text, trimmed.
    QString name() const;
    // "履歴に登録" is ticked.
    bool keep() const;

    QComboBox* combo = nullptr;
    QCheckBox* keep_box = nullptr;
};

}  // namespace renamer
