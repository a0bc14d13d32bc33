/*
 * Replaces the run of sheet titles in an app-properties document with a new list. It pairs the
 * HeadingPairs variants into (group name, count node) and picks the worksheet group. It sums the
 * counts of the groups before it to find where that group's titles start in TitlesOfParts. It then
 * swaps the old titles for the new ones at that spot and updates the group's count and the
 * vector's size.
 */
#include "core/ooxml/app_properties.h"

#include "core/ooxml/xml_util.h"

namespace ooxml::app_properties {

bool set_sheet_titles(pugi::xml_document& doc, const std::vector<QString>& names) {
    pugi::xml_node top = xml::root(doc);
    pugi::xml_node pairs = xml::child(xml::child(top, "HeadingPairs"), "vector");
    pugi::xml_node titles = xml::child(xml::child(top, "TitlesOfParts"), "vector");
    if (!pairs || !titles) {
        return false;
    }
    // HeadingPairs holds (group name, count) variants; TitlesOfParts the groups' titles in
    // the same order. The worksheet group is the one so named, else the first.
    const std::vector<pugi::xml_node> variants = xml::children(pairs, "variant");
    std::vector<std::pair<QString, pugi::xml_node>> groups;
    // Variants are read two at a time, and a trailing odd variant is ignored; [Worksheets, 2,
    // Named Ranges, 1] gives two groups.
    for (size_t i = 0; i + 1 < variants.size(); i += 2) {
        groups.emplace_back(xml::text(xml::child(variants[i], "lpstr")),
                            xml::child(variants[i + 1], "i4"));
    }
    size_t chosen = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].first == QLatin1String("Worksheets") ||
            groups[i].first == QStringLiteral("ワークシート")) {
            chosen = i;
            break;
        }
    }
    if (groups.empty() || !groups[chosen].second) {
        return false;
    }
    // Titles are laid out group after group, so with groups (Charts, 1) and (Worksheets, 3) the
    // worksheet titles start at offset 1.
    long long offset = 0;
    for (size_t i = 0; i < chosen; ++i) {
        offset += groups[i].second.text().as_llong();
    }
    pugi::xml_node count_node = groups[chosen].second;
    const long long old_count = count_node.text().as_llong();
    std::vector<pugi::xml_node> entries = xml::children(titles, "lpstr");
    // This is checked before anything is removed, so a count larger than the listed titles leaves
    // the document untouched.
    if (offset + old_count > static_cast<long long>(entries.size())) {
        return false;
    }
    // The title just before the group is the anchor; with offset 0 the new titles go to the front.
    pugi::xml_node insert_after =
        offset > 0 ? entries[static_cast<size_t>(offset - 1)] : pugi::xml_node();
    for (long long i = 0; i < old_count; ++i) {
        titles.remove_child(entries[static_cast<size_t>(offset + i)]);
    }
    const std::string name = xml::prefix_of(titles) + "lpstr";
    for (const QString& title : names) {
        insert_after = insert_after ? titles.insert_child_after(name.c_str(), insert_after)
                                    : titles.prepend_child(name.c_str());
        insert_after.text().set(title.toUtf8().constData());
    }
    count_node.text().set(static_cast<long long>(names.size()));
    // size counts the lpstr titles of every group, not only the new names.
    xml::set_attr(titles, "size", static_cast<long long>(xml::children(titles, "lpstr").size()));
    return true;
}

}  // namespace ooxml::app_properties
