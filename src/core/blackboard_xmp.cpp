/*
 * Reads electronic blackboard fields from a photo's main and extension XMP packets into one
 * BlackboardData. Each packet is first rewritten so that any schema version reads as the
 * registered one, then parsed by exiv2 under a single recursive mutex that also guards the
 * toolkit's own calls. The keys filed under the photo-info prefix go to a Collector, which fills
 * text fields, remarks, flags and measurements and leaves a field alone once it is filled.
 * Measurements are gathered by index and only moved into the data by finish, after every packet.
 * Over-long texts and lists are cut, and each cut adds a Japanese warning.
 */
#include "core/blackboard_xmp.h"

#include <exiv2/exiv2.hpp>

#include <QHash>
#include <QRegularExpression>
#include <exception>
#include <map>
#include <mutex>
#include <string>

#include "core/blackboard_fields.h"

namespace photobook_core {

namespace {

// Namespace URIs are this root, a version, a slash and a tail, e.g. the root followed by
// "3.0/photoinfo".
constexpr const char* SCHEMA_ROOT = "http://dcpadv.org/schema/";
// The version whose namespaces are registered; the others are read as if they were it.
constexpr const char* CANONICAL_VERSION = "3.0";
// The schema's three namespaces, each with the prefix exiv2 is to file its keys under.
struct SchemaNamespace {
    const char* tail;
    const char* prefix;
};
constexpr SchemaNamespace NAMESPACES[] = {
    {"photoinfo", "kanamiruDcpPhoto"},
    {"measurement", "kanamiruDcpMeasurement"},
    {"measurementitem", "kanamiruDcpMeasurementItem"},
};

// A function-local static, so it exists before the first thread asks for it. It is recursive
// because decode holds it while the toolkit, given lock_sdk, may take it again on the same thread.
std::recursive_mutex& sdk_mutex() {
    static std::recursive_mutex m;
    return m;
}

// The callback handed to XmpParser::initialize: data is the mutex given there, and lock chooses
// between locking and unlocking.
void lock_sdk(void* data, bool lock) {
    auto* m = static_cast<std::recursive_mutex*>(data);
    if (lock) {
        m->lock();
    } else {
        m->unlock();
    }
}

// exiv2's XMP toolkit keeps global tables (namespaces, the parser's state): it is set up
// once, with a lock for the toolkit's own calls, and every parse of ours runs under the
// same lock, so that the photo header can be read on many threads at once.
void initialise_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::lock_guard<std::recursive_mutex> guard(sdk_mutex());
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(&lock_sdk, &sdk_mutex());
        for (const SchemaNamespace& ns : NAMESPACES) {
            // Another part of the program may have registered it first: its prefix stays.
            const std::string uri = std::string(SCHEMA_ROOT) + CANONICAL_VERSION + "/" + ns.tail;
            // An empty prefix means the URI is not registered yet.
            if (Exiv2::XmpProperties::prefix(uri).empty()) {
                Exiv2::XmpProperties::registerNs(uri, ns.prefix);
            }
        }
    });
}

// Stops at what can end a version word inside XML: a slash, a quote, an angle bracket or
// whitespace.
bool is_version_char(char c) {
    return c != '/' && c != '"' && c != '\'' && c != '<' && c != '>' && c != ' ' && c != '\n' &&
           c != '\r' && c != '\t';
}

// Every version of the schema is rewritten to the registered one, so that one set of keys
// serves them all; the version is a word of the namespace and of nothing else.
std::string canonical_packet(const QByteArray& packet) {
    static const QByteArray root(SCHEMA_ROOT);
    std::string out;
    out.reserve(std::size_t(packet.size()) + 16);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = packet.indexOf(root, from);
        if (at < 0) {
            break;
        }
        qsizetype version_end = at + root.size();
        while (version_end < packet.size() && is_version_char(packet[version_end])) {
            ++version_end;
        }
        out.append(packet.constData() + from, std::size_t(at - from));
        out.append(root.constData(), std::size_t(root.size()));
        // When no word lies between the root and a slash, or no slash follows, the root is copied
        // unchanged and the search resumes just after it, so the loop always moves forward.
        if (version_end < packet.size() && packet[version_end] == '/' &&
            version_end > at + root.size()) {
            out.append(CANONICAL_VERSION);
            from = version_end;
        } else {
            from = at + root.size();
        }
    }
    // Copies the tail after the last root, or the whole packet when the root never occurs.
    out.append(packet.constData() + from, std::size_t(packet.size() - from));
    return out;
}

// A language alternative gives its x-default entry, else its first entry, else empty. Arrays join
// their non-blank items with "、": a Bag of "A", " ", "B" gives "A、B".
QString text_of(const Exiv2::Value& value) {
    if (value.typeId() == Exiv2::langAlt) {
        const auto& alt = static_cast<const Exiv2::LangAltValue&>(value);
        const auto it = alt.value_.find("x-default");
        const std::string& text =
            it != alt.value_.end()
                ? it->second
                : (alt.value_.empty() ? std::string() : alt.value_.begin()->second);
        return QString::fromStdString(text).trimmed();
    }
    if (value.typeId() == Exiv2::xmpSeq || value.typeId() == Exiv2::xmpBag ||
        value.typeId() == Exiv2::xmpAlt) {
        QStringList parts;
        for (long i = 0; i < long(value.count()); ++i) {
            const QString part = QString::fromStdString(value.toString(i)).trimmed();
            if (!part.isEmpty()) {
                parts << part;
            }
        }
        return parts.join(QStringLiteral("、"));
    }
    return QString::fromStdString(value.toString()).trimmed();
}

// Unlike text_of, keeps array items as separate entries. A scalar gives one entry, or none when it
// is blank.
QStringList list_of(const Exiv2::Value& value) {
    QStringList parts;
    if (value.typeId() == Exiv2::xmpSeq || value.typeId() == Exiv2::xmpBag ||
        value.typeId() == Exiv2::xmpAlt) {
        for (long i = 0; i < long(value.count()); ++i) {
            const QString part = QString::fromStdString(value.toString(i)).trimmed();
            if (!part.isEmpty()) {
                parts << part;
            }
        }
    } else {
        const QString one = text_of(value);
        if (!one.isEmpty()) {
            parts << one;
        }
    }
    return parts;
}

// Accepts true/1/false/0 in any case. Anything else, such as "yes", gives nullopt, which leaves
// the flag unset.
std::optional<bool> flag_of(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1")) {
        return true;
    }
    if (t == QLatin1String("false") || t == QLatin1String("0")) {
        return false;
    }
    return std::nullopt;
}

// The apps write one property under several spellings; each maps to one field.
QString* text_field(BlackboardData& d, const QString& name) {
    // Maps each property name to a pointer to member. Three names land on contractor.
    static const QHash<QString, QString BlackboardData::*> fields{
        {QStringLiteral("ConstructionName"), &BlackboardData::construction_name},
        {QStringLiteral("Contructor"), &BlackboardData::contractor},
        {QStringLiteral("Constructor"), &BlackboardData::contractor},
        {QStringLiteral("Contractor"), &BlackboardData::contractor},
        {QStringLiteral("LargeClassification"), &BlackboardData::large_classification},
        {QStringLiteral("PhotoClassification"), &BlackboardData::photo_classification},
        {QStringLiteral("ConstructionType"), &BlackboardData::construction_type},
        {QStringLiteral("MiddleClassification"), &BlackboardData::middle_classification},
        {QStringLiteral("SmallClassification"), &BlackboardData::small_classification},
        {QStringLiteral("Title"), &BlackboardData::title},
        {QStringLiteral("ShootingSpot"), &BlackboardData::shooting_spot},
        {QStringLiteral("ContractorRemarks"), &BlackboardData::contractor_remarks},
        {QStringLiteral("Remarks"), &BlackboardData::remarks},
    };
    const auto it = fields.constFind(name);
    // The returned pointer points into d; unknown names give nullptr.
    return it == fields.constEnd() ? nullptr : &(d.*(*it));
}

// Cuts a text to the limit, saying so once per field.
QString capped(const QString& text, const QString& field, QStringList& warnings) {
    // Sizes are counted in UTF-16 code units. A warning is added only when the same sentence is
    // not already in the list.
    if (text.size() <= BLACKBOARD_TEXT_LIMIT) {
        return text;
    }
    const QString warning =
        QStringLiteral("小黒板の「%1」が %2 文字もあるため、先頭の %3 文字だけを使います。")
            .arg(field, QString::number(text.size()), QString::number(BLACKBOARD_TEXT_LIMIT));
    if (!warnings.contains(warning)) {
        warnings << warning;
    }
    return text.left(BLACKBOARD_TEXT_LIMIT);
}

bool too_many(qsizetype n, const QString& field, QStringList& warnings) {
    // n is the count already kept. With 200 kept, the next entry is refused.
    if (n < BLACKBOARD_LIST_LIMIT) {
        return false;
    }
    const QString warning =
        QStringLiteral("小黒板の「%1」が多すぎるため、先頭の %2 件だけを使います。")
            .arg(field, QString::number(BLACKBOARD_LIST_LIMIT));
    if (!warnings.contains(warning)) {
        warnings << warning;
    }
    return true;
}

// A path below Measurements, such as
//   Measurements/measurement:Classification
//   Measurements[2]/measurement:MeasurementItems[1]/measurementitem:Name
// (a single structure, or a sequence of them).
const QRegularExpression& measurement_path() {
    // Captures: 1 the structure index, 2 its property, 3 the item index, 4 the item's property.
    // Namespace prefixes are optional and ignored.
    // "Measurements[2]/measurement:MeasurementItems[1]/measurementitem:Name" gives 2,
    // MeasurementItems, 1, Name.
    static const QRegularExpression re(QStringLiteral(
        R"(^Measurements(?:\[(\d+)\])?/(?:[^/:]+:)?([A-Za-z]+)(?:\[(\d+)\]/(?:[^/:]+:)?([A-Za-z]+))?$)"));
    return re;
}

class Collector {
  public:
    Collector(BlackboardData& data, QStringList& warnings) : data_(data), warnings_(warnings) {}

    // Fields already filled by an earlier packet keep their value.
    void take(const Exiv2::XmpData& xmp, const std::string& photo_prefix) {
        // Only keys under the prefix registered for the photo-info namespace are read. That prefix
        // comes from decode and may be one another part of the program registered.
        const std::string prefix = "Xmp." + photo_prefix + ".";
        for (const Exiv2::Xmpdatum& datum : xmp) {
            const std::string key = datum.key();
            if (key.compare(0, prefix.size(), prefix) != 0) {
                continue;
            }
            const QString name = QString::fromStdString(key.substr(prefix.size()));
            take_one(name, datum.value());
        }
    }
    bool any() const { return any_; }
    void finish() {
        // std::map iterates by ascending index, so structures and items come out in index order
        // whatever the packet order was. Each cap is checked before the push it guards.
        for (auto& [index, m] : measurements_) {
            for (auto& [item_index, item] : m.second) {
                if (too_many(qsizetype(m.first.items.size()), QStringLiteral("計測項目"),
                             warnings_)) {
                    break;
                }
                m.first.items.push_back(std::move(item));
            }
            if (too_many(qsizetype(data_.measurements.size()), QStringLiteral("計測"), warnings_)) {
                break;
            }
            data_.measurements.push_back(std::move(m.first));
        }
        measurements_.clear();
    }

  private:
    void take_one(const QString& name, const Exiv2::Value& value) {
        if (name.startsWith(QLatin1String("Measurements"))) {
            take_measurement(name, value);
            return;
        }
        if (QString* field = text_field(data_, name)) {
            any_ = true;
            // Packets are taken main first, then extension, so the first non-empty value wins.
            if (field->isEmpty()) {
                *field = capped(text_of(value), blackboard_field_label(name), warnings_);
            }
        } else if (name == QLatin1String("ClassificationRemarks")) {
            any_ = true;
            // Remarks come whole from the first packet that has any; later packets add none.
            if (data_.classification_remarks.isEmpty()) {
                for (const QString& part : list_of(value)) {
                    if (too_many(data_.classification_remarks.size(), blackboard_field_label(name),
                                 warnings_)) {
                        break;
                    }
                    data_.classification_remarks
                        << capped(part, blackboard_field_label(name), warnings_);
                }
            }
        } else if (name == QLatin1String("IsRepresentative")) {
            any_ = true;
            // An unparseable value leaves the optional empty, so a later packet can still set it.
            if (!data_.is_representative) {
                data_.is_representative = flag_of(text_of(value));
            }
        } else if (name == QLatin1String("IsFrequencyOfSubmission")) {
            any_ = true;
            if (!data_.is_frequency_of_submission) {
                data_.is_frequency_of_submission = flag_of(text_of(value));
            }
        }
    }

    void take_measurement(const QString& name, const Exiv2::Value& value) {
        // The bare container key only marks that a blackboard is present.
        if (name == QLatin1String("Measurements")) {
            any_ = true;
            return;
        }
        const QRegularExpressionMatch m = measurement_path().match(name);
        if (!m.hasMatch() || !data_.measurements.empty()) {
            return;
        }
        any_ = true;
        // A path without "[n]" is a single structure stored as index 1. So
        // "Measurements/measurement:Classification" and "Measurements[1]/…" fill the same slot.
        const int index = m.captured(1).isEmpty() ? 1 : m.captured(1).toInt();
        auto& slot = measurements_[index];
        const QString label = QStringLiteral("計測");
        // At structure level only Classification is kept; the MeasurementItems container key
        // itself matches here and is dropped.
        if (m.captured(3).isEmpty()) {
            if (m.captured(2) == QLatin1String("Classification")) {
                slot.first.classification = capped(text_of(value), label, warnings_);
            }
            return;
        }
        // operator[] creates the item on the first of its properties seen, so the properties may
        // arrive in any order.
        BlackboardMeasurementItem& item = slot.second[m.captured(3).toInt()];
        const QString leaf = m.captured(4);
        const QString text = capped(text_of(value), label, warnings_);
        if (leaf == QLatin1String("Name")) {
            item.name = text;
        } else if (leaf == QLatin1String("Mark")) {
            item.mark = text;
        } else if (leaf == QLatin1String("DesignedValue")) {
            item.designed_value = text;
        } else if (leaf == QLatin1String("MeasuredValue")) {
            item.measured_value = text;
        } else if (leaf == QLatin1String("UnitName")) {
            item.unit_name = text;
        }
    }

    BlackboardData& data_;
    QStringList& warnings_;
    bool any_ = false;
    // By their index in the packet, which need not start at 1 or be dense.
    std::map<int, std::pair<BlackboardMeasurements, std::map<int, BlackboardMeasurementItem>>>
        measurements_;
};

// Parses one packet into xmp and gives the prefix its blackboard keys are filed under;
// false when it is no valid XMP.
bool decode(const QByteArray& packet, Exiv2::XmpData& xmp, std::string& photo_prefix) {
    // The rewrite runs outside the lock; only the toolkit calls need it.
    const std::string text = canonical_packet(packet);
    try {
        std::lock_guard<std::recursive_mutex> guard(sdk_mutex());
        // A non-zero result means the packet is not valid XMP. exiv2 exceptions are turned into
        // false below.
        if (Exiv2::XmpParser::decode(xmp, text) != 0) {
            return false;
        }
        // The prefix is read back after the parse because registerNs may have been skipped in
        // initialise_once.
        photo_prefix = Exiv2::XmpProperties::prefix(std::string(SCHEMA_ROOT) + CANONICAL_VERSION +
                                                    "/" + NAMESPACES[0].tail);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool mentions_blackboard(const QByteArray& packet) {
    // A plain byte search that ignores the scheme and version; decode does the real check.
    return packet.contains(QByteArrayLiteral("dcpadv.org/schema/"));
}

BlackboardRead parse_blackboard_xmp(const QByteArray& packet, const QByteArray& extension) {
    BlackboardRead read;
    // Registration must precede any decode.
    initialise_once();
    BlackboardData data;
    Collector collector(data, read.warnings);
    bool parsed_any = false;
    // The main packet is taken before the extension, which gives it precedence for every field.
    for (const QByteArray* part : {&packet, &extension}) {
        if (part->isEmpty() || !mentions_blackboard(*part)) {
            continue;
        }
        Exiv2::XmpData xmp;
        std::string photo_prefix;
        if (!decode(*part, xmp, photo_prefix)) {
            // A failed packet is skipped with a warning; the other may still supply data.
            read.warnings << (part == &packet
                                  ? QStringLiteral("写真の XMP を読み取れないため、小黒板のデータは"
                                                   "ないものとして扱います。")
                                  : QStringLiteral("写真の拡張 XMP を読み取れないため、その部分の"
                                                   "小黒板のデータは使いません。"));
            continue;
        }
        parsed_any = true;
        collector.take(xmp, photo_prefix);
    }
    collector.finish();
    // Data is returned only when some packet parsed and a known key was seen, even an empty one.
    // Warnings are returned in every case.
    if (parsed_any && collector.any()) {
        read.data = std::move(data);
    }
    return read;
}

}  // namespace photobook_core
