#include "renamer/commit_plan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/path_text.h"
#include "base/write_replacing.h"

namespace renamer {

namespace pt = base::path_text;
using json = nlohmann::ordered_json;

namespace {

// Paths are kept relative to the top folder, so that a tree moved or relinked since
// (another drive letter, another mount) is still recovered.
std::string rel(const QString& root, const QString& path) {
    return QDir(root).relativeFilePath(QDir::fromNativeSeparators(path)).toStdString();
}

QString abs(const QString& root, const json& value) {
    if (!value.is_string()) {
        throw base::Error(QStringLiteral("記録の形式が不正です"));
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    if (text.isEmpty()) {
        return {};
    }
    const QString path = pt::absolute(QDir(root).filePath(text));
    const QString root_key = pt::same_path_key(root);
    const QString key = pt::same_path_key(path);
    // A damaged or crafted journal must not send photos outside the tree.
    if (key != root_key && !key.startsWith(root_key + QDir::separator()) &&
        !key.startsWith(root_key + QLatin1Char('/'))) {
        throw base::Error(QStringLiteral("記録に一番上のフォルダの外の場所があります"));
    }
    return path;
}

json steps_json(const QString& root, const std::vector<PhotoStep>& steps) {
    json list = json::array();
    for (const PhotoStep& s : steps) {
        list.push_back({{"from", rel(root, s.from)},
                        {"temp", s.temp.isEmpty() ? std::string() : rel(root, s.temp)},
                        {"to", rel(root, s.to)}});
    }
    return list;
}

std::vector<PhotoStep> steps_from(const QString& root, const json& list) {
    std::vector<PhotoStep> steps;
    if (!list.is_array()) {
        throw base::Error(QStringLiteral("記録の形式が不正です"));
    }
    for (const json& item : list) {
        if (!item.is_object()) {
            throw base::Error(QStringLiteral("記録の形式が不正です"));
        }
        PhotoStep s;
        s.from = abs(root, item.value("from", json()));
        s.temp = abs(root, item.value("temp", json("")));
        s.to = abs(root, item.value("to", json()));
        steps.push_back(s);
    }
    return steps;
}

}  // namespace

QString journal_path(const QString& root) {
    return pt::join(root, QString::fromLatin1(JOURNAL_NAME));
}

bool has_journal(const QString& root) {
    return !root.isEmpty() && QFileInfo(journal_path(root)).isFile();
}

void write_journal(const CommitPlan& plan, int phases_done) {
    json dates = json::array();
    for (const DateStep& d : plan.dates) {
        dates.push_back({{"path", rel(plan.root, d.path)},
                         {"dt", d.dt ? json(d.dt->iso_text().toStdString()) : json()},
                         {"ftime", d.ftime}});
    }
    const json doc = {
        {"journal", "kanamiru rename commit"},
        {"phases_done", phases_done},
        {"delete_dir", plan.delete_dir.isEmpty() ? std::string() : rel(plan.root, plan.delete_dir)},
        {"deletions", steps_json(plan.root, plan.deletions)},
        {"moves", steps_json(plan.root, plan.moves)},
        {"renames", steps_json(plan.root, plan.renames)},
        {"dates", dates}};
    base::write_file_replacing(journal_path(plan.root), QByteArray::fromStdString(doc.dump(1)));
}

CommitPlan read_journal(const QString& root, int* phases_done) {
    QFile file(journal_path(root));
    if (!file.open(QIODevice::ReadOnly)) {
        throw base::Error(QStringLiteral("中断された書き込みの記録を読めません: ") +
                          file.errorString());
    }
    const json doc = json::parse(file.readAll().toStdString(), nullptr, false);
    if (!doc.is_object() || !doc.contains("phases_done") ||
        !doc["phases_done"].is_number_integer()) {
        throw base::Error(QStringLiteral("中断された書き込みの記録が壊れています"));
    }
    CommitPlan plan;
    plan.root = pt::absolute(root);
    try {
        *phases_done = std::clamp(doc["phases_done"].get<int>(), 0, PHASE_COUNT);
        plan.delete_dir = abs(plan.root, doc.value("delete_dir", json("")));
        plan.deletions = steps_from(plan.root, doc.value("deletions", json::array()));
        plan.moves = steps_from(plan.root, doc.value("moves", json::array()));
        plan.renames = steps_from(plan.root, doc.value("renames", json::array()));
        for (const json& item : doc.value("dates", json::array())) {
            DateStep d;
            d.path = abs(plan.root, item.value("path", json()));
            if (const json dt = item.value("dt", json()); dt.is_string()) {
                d.dt = LocalDateTime::from_iso_text(QString::fromStdString(dt.get<std::string>()));
            }
            d.ftime = item.value("ftime", false);
            plan.dates.push_back(d);
        }
    } catch (const json::exception&) {
        throw base::Error(QStringLiteral("中断された書き込みの記録が壊れています"));
    }
    return plan;
}

void remove_journal(const QString& root) {
    QFile::remove(journal_path(root));
}

}  // namespace renamer
