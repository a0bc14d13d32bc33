#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace renamer {

// base + start, start + 1, … with at least `pad` digits.
QString sequential_stem(const QString& base, int number, int pad);

// "連番で設定": base name, first number and digits.
class SequentialDialog : public QDialog {
    Q_OBJECT

  public:
    struct Values {
        QString base;
        int start = 1;
        int pad = 1;
    };

    explicit SequentialDialog(int count, QWidget* parent = nullptr);
    Values values() const;

    QLineEdit* base_edit = nullptr;
    QSpinBox* start_spin = nullptr;
    QSpinBox* pad_spin = nullptr;
    QLabel* example = nullptr;

  private:
    void _update_example();
};

// "一括変換": a whole new name, or a search and replace, plus prefix and suffix.
class ReplaceDialog : public QDialog {
    Q_OBJECT

  public:
    struct Values {
        QString newname;
        bool keep = false;
        QString find;
        QString repl;
        QString prefix;
        QString suffix;
    };

    ReplaceDialog(int count, const QStringList& words, const QStringList& history,
                  QWidget* parent = nullptr);
    Values values() const;

    QComboBox* name_combo = nullptr;
    QCheckBox* keep_box = nullptr;
    QComboBox* find_combo = nullptr;
    QComboBox* repl_combo = nullptr;
    QLineEdit* prefix_edit = nullptr;
    QLineEdit* suffix_edit = nullptr;
};

// A target's new stem from the replace dialog's values and its current proposed stem.
QString replaced_stem(const ReplaceDialog::Values& v, const QString& current);

// The rename tab's own settings: duplicate-suffix style, first number, registered words.
class DupSettingsDialog : public QDialog {
    Q_OBJECT

  public:
    struct Values {
        QString style;
        int start = 2;
        QStringList words;
    };

    DupSettingsDialog(const QString& style, int start, const QStringList& words,
                      QWidget* parent = nullptr);
    Values values() const;

    QComboBox* style_combo = nullptr;
    QSpinBox* start_spin = nullptr;
    QLabel* example = nullptr;
    QPlainTextEdit* words_edit = nullptr;

  private:
    void _update_example();
};

}  // namespace renamer
