/*
 * Stores a CommitPlan as a JSON journal in the top folder and reads it back, refusing anything
 * that does not look like a journal this program wrote. write_journal stores every path relative
 * to the root and each photo's identity as [size, volume, index]. read_journal checks the file's
 * identity and size, its raw bytes and its nesting depth, then its kind and version, before any
 * field is believed. Each path then passes through abs, and every JSON type error becomes the same
 * damaged error. find_journal_roots looks for journals around a folder, and set_journal_aside and
 * remove_journal end a journal's life.
 */
#include "renamer/commit_plan.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/file_kind.h"
#include "base/json_depth.h"
#include "base/path_text.h"
#include "base/write_replacing.h"
#include "renamer/commit_names.h"

namespace renamer {

namespace pt = base::path_text;
using json = nlohmann::ordered_json;

namespace {

// read_journal refuses any other number as an old format, so a change to the written layout must
// change this value too.
constexpr int JOURNAL_VERSION = 2;
constexpr const char* JOURNAL_KIND = "kanamiru rename commit";

// Every fault in a journal's content becomes one base::Error with the reason in parentheses; being
// noreturn, code after a failed check may assume that the check held.
[[noreturn]] void damaged(const QString& why) {
    throw base::Error(QStringLiteral("記録の内容が不正です(") + why + QStringLiteral(")"));
}

// Paths are kept relative to the top folder, so that a tree moved or relinked since
// (another drive letter, another mount) is still recovered.
std::string rel(const QString& root, const QString& path) {
    // Separators are made forward slashes first, so on Windows a path written with backslashes
    // still comes out as plain relative text such as "a/b.jpg".
    return QDir(root).relativeFilePath(QDir::fromNativeSeparators(path)).toStdString();
}

// A relative path of plain names below root: no "..", no root, drive or stream. Where it
// leads on the disk is checked again when a step acts on it.
QString abs(const QString& root, const json& value, bool may_be_empty = false) {
    if (!value.is_string()) {
        damaged(QStringLiteral("場所が文字列ではありません"));
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    // Only temp and delete_dir may be empty; from, to and a date's path must name a place.
    if (text.isEmpty()) {
        if (may_be_empty) {
            return {};
        }
        damaged(QStringLiteral("場所が空です"));
    }
    // A colon refuses drive letters and stream names such as "a.jpg:x"; a leading slash or
    // backslash refuses rooted and UNC paths.
    if (text.size() > 4096 || text.contains(u':') || text.startsWith(u'/') ||
        text.startsWith(u'\\')) {
        damaged(QStringLiteral("一番上のフォルダの外の場所があります"));
    }
    // Both separators split the text, so "a\\..\\b" is caught as well; an empty part refuses
    // doubled or trailing separators. "." and ".." are refused even where they would stay inside
    // the tree.
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            damaged(QStringLiteral("一番上のフォルダの外の場所があります"));
        }
    }
    return pt::absolute(QDir(root).filePath(text));
}

// A photo that did not exist is written as null, which id_from reads back without setting exists.
json id_json(const base::FileIdentity& id) {
    if (!id.exists) {
        return json();
    }
    return json::array({id.size, id.volume, id.index});
}

base::FileIdentity id_from(const json& value) {
    base::FileIdentity id;
    if (value.is_null()) {
        return id;
    }
    if (!value.is_array() || value.size() != 3) {
        damaged(QStringLiteral("写真の識別が不正です"));
    }
    // Each of the three numbers must be an integer and not negative: [1200, 5, 77] is read back,
    // while [1200, -1, 77] is refused.
    for (const json& n : value) {
        if (!n.is_number_integer() ||
            (n.is_number_integer() && !n.is_number_unsigned() && n.get<qint64>() < 0)) {
            damaged(QStringLiteral("写真の識別が不正です"));
        }
    }
    id.exists = true;
    id.size = value[0].get<qint64>();
    id.volume = value[1].get<quint64>();
    id.index = value[2].get<quint64>();
    return id;
}

// Non-rename steps write temp as "", which abs accepts only because steps_from passes may_be_empty
// for it.
json steps_json(const QString& root, const std::vector<PhotoStep>& steps) {
    json list = json::array();
    for (const PhotoStep& s : steps) {
        list.push_back({{"from", rel(root, s.from)},
                        {"temp", s.temp.isEmpty() ? std::string() : rel(root, s.temp)},
                        {"to", rel(root, s.to)},
                        {"id", id_json(s.id)}});
    }
    return list;
}

// A missing key reads as an empty list, so a journal without "moves" has no moves. A present value
// that is not a list is passed on and refused by the reader.
const json& member(const json& doc, const char* key) {
    static const json empty_list = json::array();
    const auto it = doc.find(key);
    return it == doc.end() ? empty_list : *it;
}

std::vector<PhotoStep> steps_from(const QString& root, const json& list, bool renames) {
    if (!list.is_array()) {
        damaged(QStringLiteral("一覧ではありません"));
    }
    std::vector<PhotoStep> steps;
    steps.reserve(list.size());
    for (const json& item : list) {
        if (!item.is_object()) {
            damaged(QStringLiteral("手順が不正です"));
        }
        PhotoStep s;
        // A missing from or to defaults to null and is refused by abs as not a string; a missing
        // temp defaults to "" and is allowed.
        s.from = abs(root, item.value("from", json()));
        s.temp = abs(root, item.value("temp", json("")), true);
        s.to = abs(root, item.value("to", json()));
        s.id = id_from(item.value("id", json()));
        // A rename's temporary name is one the program makes, in the photo's own folder.
        if (renames != !s.temp.isEmpty() ||
            (renames &&
             (!pt::file_name(s.temp).startsWith(QLatin1String(TEMP_PREFIX)) ||
              pt::same_path_key(pt::parent(s.temp)) != pt::same_path_key(pt::parent(s.from))))) {
            // Also refused: a rename without a temp name, or a deletion or move with one.
            damaged(QStringLiteral("一時名が不正です"));
        }
        steps.push_back(s);
    }
    return steps;
}

// Depth and raw bytes, before the parser sees anything: the parser and the tree it
// builds must never meet nesting or input they could choke on.
void check_shape(const QByteArray& bytes) {
    // Every byte below 0x20 is refused except newline, carriage return and tab, NUL included;
    // bytes from 0x80 up, as in UTF-8 text, pass.
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\n' && c != '\r' && c != '\t') {
            damaged(QStringLiteral("制御文字があります"));
        }
    }
    // The deepest parts write_journal produces are an id or orig array inside a step, inside a
    // list, inside the document, which is four levels.
    if (base::json_nesting_depth(bytes) > JOURNAL_MAX_DEPTH) {
        damaged(QStringLiteral("入れ子が深すぎます"));
    }
}

}  // namespace

QString journal_path(const QString& root) {
    return pt::join(root, QString::fromLatin1(JOURNAL_NAME));
}

bool has_journal(const QString& root) {
    if (root.isEmpty()) {
        return false;
    }
    const QFileInfo info(journal_path(root));
    // A dangling link under the name still counts, so it is reported to the caller and refused by
    // read_journal rather than passed over.
    return info.exists() || info.isSymLink();
}

QStringList find_journal_roots(const QString& folder) {
    QStringList roots;
    // An empty path or one that is not a folder yields no roots.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return roots;
    }
    // Walks from folder up to the filesystem's top, where parent returns the path itself and the
    // loop ends. Example: /a/b checks /a/b, then /a, then /.
    for (QString dir = pt::absolute(folder); !dir.isEmpty();) {
        if (has_journal(dir)) {
            roots.append(dir);
        }
        const QString up = pt::parent(dir);
        dir = up == dir ? QString() : up;
    }
    // Without the Subdirectories flag only direct children are listed; Hidden includes
    // dot-folders. They come after the ancestors.
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        const QString child = pt::absolute(it.next());
        if (has_journal(child)) {
            roots.append(child);
        }
    }
    return roots;
}

void write_journal(const CommitPlan& plan) {
    // A date with no dt, no original texts or an unknown mtime (-1) writes null there, and
    // read_journal leaves those fields unset on reading it back.
    json dates = json::array();
    for (const DateStep& d : plan.dates) {
        json orig = json();
        if (!d.orig_texts.isEmpty()) {
            orig = json::array();
            for (const QString& t : d.orig_texts) {
                orig.push_back(t.toStdString());
            }
        }
        dates.push_back({{"path", rel(plan.root, d.path)},
                         {"dt", d.dt ? json(d.dt->iso_text().toStdString()) : json()},
                         {"ftime", d.ftime},
                         {"orig", orig},
                         {"mtime", d.orig_mtime_ms >= 0 ? json(d.orig_mtime_ms) : json()}});
    }
    // ordered_json keeps the keys in the order given here, so the file lists them as written.
    const json doc = {
        {"journal", JOURNAL_KIND},
        {"version", JOURNAL_VERSION},
        {"state", plan.state.toStdString()},
        {"files_done", plan.files_done},
        {"delete_dir", plan.delete_dir.isEmpty() ? std::string() : rel(plan.root, plan.delete_dir)},
        {"deletions", steps_json(plan.root, plan.deletions)},
        {"moves", steps_json(plan.root, plan.moves)},
        {"renames", steps_json(plan.root, plan.renames)},
        {"dates", dates}};
    base::write_file_replacing(journal_path(plan.root), QByteArray::fromStdString(doc.dump(1)));
}

CommitPlan read_journal(const QString& root) {
    const QString path = journal_path(root);
    // A link or a pipe under the journal's name is never opened: a pipe would block and a
    // link could make the program read any file as its plan.
    const base::FileIdentity id = base::file_identity(path);
    if (!id.exists) {
        throw base::Error(QStringLiteral("記録が通常のファイルではありません"));
    }
    // The size from the identity is checked before opening, so an oversized file is never read.
    if (id.size > JOURNAL_MAX_BYTES) {
        throw base::Error(QStringLiteral("記録が大きすぎます(%1 バイト)").arg(id.size));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw base::Error(QStringLiteral("記録を読めません: ") + file.errorString());
    }
    // Reading one byte past the limit catches a file that grew after the size check.
    const QByteArray bytes = file.read(JOURNAL_MAX_BYTES + 1);
    if (bytes.size() > JOURNAL_MAX_BYTES) {
        throw base::Error(QStringLiteral("記録が大きすぎます"));
    }
    check_shape(bytes);
    // Strict: one JSON value and nothing after it but white space.
    const json doc =
        json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (doc.is_discarded()) {
        damaged(QStringLiteral("JSON として読めません"));
    }
    // is_object is tested first because value() on a non-object throws.
    if (!doc.is_object() || doc.value("journal", json()) != json(JOURNAL_KIND)) {
        damaged(QStringLiteral("このプログラムの記録ではありません"));
    }
    // A wrong version gets its own message, telling the user that no photo was changed, rather
    // than the damaged one.
    if (doc.value("version", json()) != json(JOURNAL_VERSION)) {
        throw base::Error(
            QStringLiteral("古い形式の記録です。この版では読めません(写真は変更していません)"));
    }
    CommitPlan plan;
    // The root is made absolute before abs joins any relative path to it.
    plan.root = pt::absolute(root);
    try {
        // Steps are counted before any is built, so a journal listing 200001 steps is refused
        // without building them; a list that is not an array counts as 0 and is refused further
        // on.
        std::size_t count = 0;
        for (const char* key : {"deletions", "moves", "renames", "dates"}) {
            const json& list = member(doc, key);
            count += list.is_array() ? list.size() : 0;
        }
        if (count > static_cast<std::size_t>(JOURNAL_MAX_STEPS)) {
            damaged(QStringLiteral("手順が多すぎます"));
        }
        // A missing files_done reads as false.
        const json& files_done = doc.value("files_done", json(false));
        if (!files_done.is_boolean()) {
            damaged(QStringLiteral("進み具合が不正です"));
        }
        plan.files_done = files_done.get<bool>();
        plan.delete_dir = abs(plan.root, doc.value("delete_dir", json("")), true);
        plan.deletions = steps_from(plan.root, member(doc, "deletions"), false);
        plan.moves = steps_from(plan.root, member(doc, "moves"), false);
        plan.renames = steps_from(plan.root, member(doc, "renames"), true);
        const json& dates = member(doc, "dates");
        if (!dates.is_array()) {
            damaged(QStringLiteral("一覧ではありません"));
        }
        for (const json& item : dates) {
            if (!item.is_object()) {
                damaged(QStringLiteral("手順が不正です"));
            }
            DateStep d;
            d.path = abs(plan.root, item.value("path", json()));
            // A missing or null dt leaves the step without a date write; a string must parse into
            // a valid date-time.
            if (const json dt = item.value("dt", json()); dt.is_string()) {
                d.dt = LocalDateTime::from_iso_text(QString::fromStdString(dt.get<std::string>()));
                if (!d.dt || !d.dt->isValid()) {
                    damaged(QStringLiteral("日時が不正です"));
                }
            }
            // A present ftime that is not a boolean throws a JSON type error, handled in the catch
            // below.
            d.ftime = item.value("ftime", false);
            if (const json orig = item.value("orig", json()); orig.is_array()) {
                // Exactly three texts, one per date-time tag, each at most 64 characters; an
                // element that is not a string throws a type error.
                if (orig.size() != 3) {
                    damaged(QStringLiteral("元の日時が不正です"));
                }
                for (const json& t : orig) {
                    const QString text = QString::fromStdString(t.get<std::string>());
                    if (text.size() > 64) {
                        damaged(QStringLiteral("元の日時が不正です"));
                    }
                    d.orig_texts.append(text);
                }
            }
            // A non-integer mtime is ignored, leaving -1 for unknown.
            if (const json mtime = item.value("mtime", json()); mtime.is_number_integer()) {
                d.orig_mtime_ms = mtime.get<qint64>();
            }
            plan.dates.push_back(d);
        }
    } catch (const json::exception&) {
        damaged(QStringLiteral("項目の型が違います"));
    }
    return plan;
}

QString set_journal_aside(const QString& root) {
    // Names tried are the local-time stamp alone, then the stamp with -1 up to -99 added.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 0; n < 100; ++n) {
        const QString name = QStringLiteral("kanamiru-commit-journal-set-aside-%1%2.json")
                                 .arg(stamp, n == 0 ? QString() : QStringLiteral("-%1").arg(n));
        const QString target = pt::join(root, name);
        // A name taken by anything, a dangling link included, is skipped.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            continue;
        }
        if (!QFile::rename(journal_path(root), target)) {
            throw base::Error(QStringLiteral("記録の名前を変えられません: ") +
                              QDir::toNativeSeparators(journal_path(root)));
        }
        return target;
    }
    // Reached only when all 100 names are taken.
    throw base::Error(QStringLiteral("記録の名前を変えられません"));
}

void remove_journal(const QString& root) {
    // The result of remove is ignored, so a journal already gone is not an error.
    QFile::remove(journal_path(root));
}

}  // namespace renamer
