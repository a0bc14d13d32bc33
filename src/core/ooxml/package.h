#pragma once

#include <pugixml.hpp>

#include <QByteArray>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ooxml/zip_archive.h"

namespace ooxml {

// The parts of an open package by name ("xl/workbook.xml", no leading "/"), in archive
// order. A part is kept as its bytes until someone asks for its XML; a part whose XML was
// edited is written from its DOM, every other part as the bytes it came with.
class Package {
  public:
    explicit Package(std::vector<ZipEntry> entries);

    bool has(const std::string& name) const;
    // The stored name of a part, matched ignoring ASCII case as part names are; "" if none.
    std::string find(const std::string& name) const;
    const std::vector<std::string>& part_names() const { return order_; }
    const QByteArray& bytes(const std::string& name) const;
    // Whether the part will be written from its DOM.
    bool is_edited(const std::string& name) const;

    // The part's XML, parsed on first use. Throws base::Error for malformed XML.
    pugi::xml_document& xml(const std::string& name);
    // The part's XML for a change: the part will be written from its DOM.
    pugi::xml_document& edit(const std::string& name);
    // A new (or replaced) XML part, empty, to be filled by the caller.
    pugi::xml_document& create_xml(const std::string& name);
    void put_bytes(const std::string& name, QByteArray data);
    // A part whose content waits in a spill file until the package is written.
    void put_spilled(const std::string& name, SpilledBytes data);
    void remove(const std::string& name);
    // Renames a part in place, keeping its content and its position in the archive.
    void rename(const std::string& from, const std::string& to);

    // The relationships of a part ("" for the package itself), or nullptr when it has none.
    pugi::xml_document* rels(const std::string& part);
    // The relationships of a part for a change, created empty when missing.
    pugi::xml_document& edit_rels(const std::string& part);

    // Where large contents wait until the package is written, created on first use.
    std::shared_ptr<SpillFile> spill_file();
    // Moves consecutive sibling nodes of an edited XML part, first through last, out of
    // memory: their text waits in the spill file and a placeholder node stands in their
    // place, to be replaced by that text when the package is written. Nodes that directly
    // follow a placeholder join it, so that a run of moves leaves one node behind rather
    // than one each. Returns the placeholder. The moved nodes can no longer be read or
    // changed.
    pugi::xml_node spill_nodes(const std::string& name, pugi::xml_node first, pugi::xml_node last);

    // The package's entries, edited parts serialised.
    std::vector<ZipEntry> entries();

  private:
    struct Part {
        QByteArray bytes;
        SpilledBytes spilled;
        std::unique_ptr<pugi::xml_document> doc;
        bool dirty = false;
        // Texts moved out of the DOM by spill_nodes, by the number their placeholder holds.
        std::vector<std::vector<SpilledBytes>> spilled_nodes;
    };
    Part& part(const std::string& name);
    const Part& part(const std::string& name) const;

    void add_name(const std::string& name);
    void drop_name(const std::string& name);
    // The number of a placeholder node of the part, or nothing for any other node.
    std::optional<size_t> placeholder_number(const Part& p, pugi::xml_node node) const;
    // The serialised part with its spilled nodes put back in their placeholders' places.
    std::vector<ContentPiece> spliced_pieces(Part& p) const;

    std::vector<std::string> order_;
    std::unordered_map<std::string, Part> parts_;
    // Lower-cased name -> stored name, for lookups that ignore case.
    std::unordered_map<std::string, std::string> folded_;
    std::shared_ptr<SpillFile> spill_;
    // The placeholders' processing-instruction name, unlikely ever to occur in a part read.
    std::string placeholder_name_;
};

}  // namespace ooxml
