/*
 * Builds JPEG fixtures carrying electronic blackboard XMP. Each layout's packet is assembled as
 * Exiv2 XmpData, serialised in compact form, wrapped in APP1 segments with the XMP signature, and
 * spliced in after the JPEG's leading APP and comment segments. with_blackboard calls
 * register_once first, because the prefix strings P, M, MI and P4 stay empty until it fills them
 * and every key is built from them. The broken layout is cut from the full packet. The huge layout
 * splits its packet into an extended-XMP chain whose title comes from blackboard_title, so the
 * expected and written titles cannot drift apart.
 */
#include "support/blackboard_fixtures.h"

#include <exiv2/exiv2.hpp>

#include <QCryptographicHash>
#include <mutex>
#include <stdexcept>
#include <string>

namespace test_support {

namespace {

// Namespace bases of the two schema versions; the photoinfo, measurement and measurementitem
// namespaces are formed by appending to them.
const std::string V3 = "http://dcpadv.org/schema/3.0/";
const std::string V4 = "http://dcpadv.org/schema/4.0/";

// The prefixes the keys below are written with. The program may have registered the
// namespaces first under prefixes of its own; the written packet declares whichever is
// registered, which readers take as they come.
std::string P, M, MI, P4;

// std::call_once makes parser initialisation and the four prefix globals happen once per process,
// even when fixtures are built from several threads; later calls return at once.
void register_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        const auto use = [](const std::string& uri, const char* wanted) {
            // A prefix is registered only when the URI has none yet; whichever prefix is then
            // registered is read back. So if the program registered the 3.0 photoinfo URI as "pi"
            // first, P becomes "pi" and keys read "Xmp.pi.Title".
            if (Exiv2::XmpProperties::prefix(uri).empty()) {
                Exiv2::XmpProperties::registerNs(uri, wanted);
            }
            return Exiv2::XmpProperties::prefix(uri);
        };
        P = use(V3 + "photoinfo", "photo");
        M = use(V3 + "measurement", "measurement");
        MI = use(V3 + "measurementitem", "measurementitem");
        P4 = use(V4 + "photoinfo", "pi4");
        // Registered so the "Xmp.xmpNote.HasExtendedXMP" key in huge_segments can be formed; the
        // returned prefix is not kept because that key spells the prefix out itself.
        use("http://ns.adobe.com/xmp/note/", "xmpNote");
    });
}

// Adds an empty value flagged as a struct, declaring the node before fields are written beneath it
// with "/prefix:Field" paths.
void set_struct(Exiv2::XmpData& xmp, const std::string& key) {
    Exiv2::XmpTextValue value;
    value.setXmpStruct();
    xmp.add(Exiv2::XmpKey(key), &value);
}

// Declares an ordered array node; its items are then addressed with 1-based indexes such as "[1]".
void set_seq(Exiv2::XmpData& xmp, const std::string& key) {
    Exiv2::XmpTextValue value;
    value.setXmpArrayType(Exiv2::XmpValue::xaSeq);
    xmp.add(Exiv2::XmpKey(key), &value);
}

// A nonzero result from the encoder throws, so a test fails at fixture creation instead of
// receiving an empty packet.
std::string encode(const Exiv2::XmpData& xmp) {
    std::string packet;
    if (Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat) != 0) {
        throw std::runtime_error("exiv2 could not write the fixture's XMP");
    }
    return packet;
}

// Writes every schema field. ClassificationRemarks is a two-entry Seq, and Measurements is a
// struct holding a classification and a Seq of two item structs; each container is declared before
// its children.
std::string full_packet() {
    Exiv2::XmpData xmp;
    xmp["Xmp." + P + ".ConstructionName"] = "令和8年度 市道1号線改良工事";
    xmp["Xmp." + P + ".Contructor"] = "山田建設株式会社";
    xmp["Xmp." + P + ".LargeClassification"] = "工事";
    xmp["Xmp." + P + ".PhotoClassification"] = "出来形管理写真";
    xmp["Xmp." + P + ".ConstructionType"] = "道路土工";
    xmp["Xmp." + P + ".MiddleClassification"] = "掘削工";
    xmp["Xmp." + P + ".SmallClassification"] = "土砂";
    xmp["Xmp." + P + ".Title"] = "床掘り完了 測点No.3";
    // Each read call appends one item, giving a Seq with two entries in this order.
    Exiv2::XmpArrayValue remarks(Exiv2::xmpSeq);
    remarks.read("左岸側");
    remarks.read("上流から");
    xmp.add(Exiv2::XmpKey("Xmp." + P + ".ClassificationRemarks"), &remarks);
    xmp["Xmp." + P + ".ShootingSpot"] = "No.3+10.0";
    xmp["Xmp." + P + ".IsRepresentative"] = "True";
    xmp["Xmp." + P + ".IsFrequencyOfSubmission"] = "False";
    xmp["Xmp." + P + ".ContractorRemarks"] = "検測立会い";
    xmp["Xmp." + P + ".Remarks"] = "晴れ";
    set_struct(xmp, "Xmp." + P + ".Measurements");
    xmp["Xmp." + P + ".Measurements/" + M + ":Classification"] = "出来形";
    set_seq(xmp, "Xmp." + P + ".Measurements/" + M + ":MeasurementItems");
    // Rows hold name, mark, designed value, measured value and unit, in the order the loop assigns
    // them.
    const char* items[][5] = {{"幅", "W", "1000", "1003", "mm"}, {"深さ", "H", "500", "498", "mm"}};
    for (int i = 0; i < 2; ++i) {
        // The 0-based loop index becomes the 1-based array index: i = 0 gives
        // "...MeasurementItems[1]".
        const std::string item =
            "Xmp." + P + ".Measurements/" + M + ":MeasurementItems[" + std::to_string(i + 1) + "]";
        set_struct(xmp, item);
        xmp[item + "/" + MI + ":Name"] = items[i][0];
        xmp[item + "/" + MI + ":Mark"] = items[i][1];
        xmp[item + "/" + MI + ":DesignedValue"] = items[i][2];
        xmp[item + "/" + MI + ":MeasuredValue"] = items[i][3];
        xmp[item + "/" + MI + ":UnitName"] = items[i][4];
    }
    return encode(xmp);
}

// Holds only three fields, all under the 4.0 namespace's prefix, with none under the 3.0 prefixes.
std::string misspelled_packet() {
    Exiv2::XmpData xmp;
    xmp["Xmp." + P4 + ".Contructor"] = "有限会社 佐藤組";
    xmp["Xmp." + P4 + ".Title"] = "舗装 転圧状況";
    xmp["Xmp." + P4 + ".IsRepresentative"] = "False";
    return encode(xmp);
}

// The spot and the construction type are written as present but empty strings, unlike fields that
// are left out entirely.
std::string partial_packet() {
    Exiv2::XmpData xmp;
    xmp["Xmp." + P + ".Title"] = "擁壁 基礎砕石";
    xmp["Xmp." + P + ".ShootingSpot"] = "";
    xmp["Xmp." + P + ".ConstructionType"] = "";
    return encode(xmp);
}

// The "lang=x-default " prefix is Exiv2's text form for the default entry of a language
// alternative.
std::string foreign_packet() {
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.title"] = "lang=x-default 夕焼け";
    return encode(xmp);
}

// The length field counts itself (2 bytes) plus signature and payload, but not the FF E1 marker.
// For example, a 29-byte signature with a 1000-byte payload gives 1031 = 0x0407. Anything over
// 0xFFFF cannot be encoded and throws.
QByteArray app1(const QByteArray& signature, const QByteArray& payload) {
    const qsizetype length = signature.size() + payload.size() + 2;
    if (length > 0xFFFF) {
        throw std::runtime_error("an APP1 segment of the fixture is too long");
    }
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xE1));
    // The length is stored big-endian: high byte first.
    segment.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF));
    return segment + signature + payload;
}

// Big-endian 32-bit value; each char cast keeps only the low eight bits of the shifted value.
QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    b[0] = char(v >> 24);
    b[1] = char(v >> 16);
    b[2] = char(v >> 8);
    b[3] = char(v);
    return b;
}

// The main packet names the extension by the MD5 of its bytes; the extension is cut into
// parts that each fit a segment, as the XMP specification lays out.
QByteArray huge_segments() {
    // A 30000-character title plus 3000 filler characters make the encoded packet far larger than
    // one segment can carry.
    Exiv2::XmpData ext;
    ext["Xmp." + P + ".Title"] = blackboard_title(BlackboardLayout::huge).toStdString();
    ext["Xmp." + P + ".Remarks"] = std::string(3000, 'r');
    const QByteArray extension = QByteArray::fromStdString(encode(ext));
    // The uppercase hex MD5 of the extension bytes (32 characters) links the parts to the main
    // packet. It appears both in HasExtendedXMP and at the head of every part.
    const QByteArray guid =
        QCryptographicHash::hash(extension, QCryptographicHash::Md5).toHex().toUpper();
    Exiv2::XmpData main;
    main["Xmp.xmpNote.HasExtendedXMP"] = guid.toStdString();
    main["Xmp." + P + ".ShootingSpot"] = "No.7";
    // The signature lengths include the URI's closing NUL: 28 characters plus 1 here, and 34 plus
    // 1 for the extension signature.
    QByteArray out = app1(QByteArray("http://ns.adobe.com/xap/1.0/", 29),
                          QByteArray::fromStdString(encode(main)));
    const QByteArray signature("http://ns.adobe.com/xmp/extension/", 35);
    // Each part segment carries 35 + 32 + 4 + 4 + 60000 bytes, plus 2 for the length field, which
    // stays under the 0xFFFF limit app1 enforces.
    constexpr int PART = 60000;
    // Each part carries the GUID, the whole extension's length and this part's offset. A
    // 100000-byte extension, for example, gives parts at offsets 0 and 60000, the second holding
    // 40000 bytes.
    for (qsizetype offset = 0; offset < extension.size(); offset += PART) {
        out += app1(signature, guid + be32(quint32(extension.size())) + be32(quint32(offset)) +
                                   extension.mid(offset, PART));
    }
    return out;
}

// Each layout except huge becomes a single standard XMP APP1 segment.
QByteArray segments_of(BlackboardLayout layout) {
    const QByteArray signature("http://ns.adobe.com/xap/1.0/", 29);
    switch (layout) {
        case BlackboardLayout::full:
            return app1(signature, QByteArray::fromStdString(full_packet()));
        case BlackboardLayout::misspelled:
            return app1(signature, QByteArray::fromStdString(misspelled_packet()));
        case BlackboardLayout::partial:
            return app1(signature, QByteArray::fromStdString(partial_packet()));
        case BlackboardLayout::broken: {
            // The full packet is cut just before the first bytes of the title text, leaving the
            // XML unclosed in the middle of the blackboard.
            const QByteArray whole = QByteArray::fromStdString(full_packet());
            return app1(signature, whole.left(whole.indexOf("床掘り")));
        }
        case BlackboardLayout::huge:
            return huge_segments();
        case BlackboardLayout::foreign:
            return app1(signature, QByteArray::fromStdString(foreign_packet()));
    }
    // Reached only for a value outside the listed enumerators; no segment is inserted then.
    return {};
}

}  // namespace

// Titles match the strings the packet builders write; huge_segments calls this for its title, so
// the two always agree.
QString blackboard_title(BlackboardLayout layout) {
    switch (layout) {
        case BlackboardLayout::full:
            return QStringLiteral("床掘り完了 測点No.3");
        case BlackboardLayout::misspelled:
            return QStringLiteral("舗装 転圧状況");
        case BlackboardLayout::partial:
            return QStringLiteral("擁壁 基礎砕石");
        case BlackboardLayout::huge:
            // Built from 30000 copies of a single character (3 bytes each in UTF-8), which pushes
            // the packet into the extended XMP chain.
            return QString(30000, QChar(u'長'));
        case BlackboardLayout::broken:
        case BlackboardLayout::foreign:
            return {};
    }
    return {};
}

// The returned JPEG is the input with the layout's segments inserted; the input itself is left
// unchanged.
QByteArray with_blackboard(const QByteArray& jpeg, BlackboardLayout layout) {
    register_once();
    // After SOI and the APP and comment segments in front (JFIF, Exif), before the rest.
    qsizetype at = 2;
    // Walks segments while the marker is FF followed by E0 to EF (APPn) or FE (COM), stopping at
    // the first other marker, such as a quantisation table. The at + 4 bound keeps the length
    // bytes inside the data.
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF &&
           ((uchar(jpeg[at + 1]) >= 0xE0 && uchar(jpeg[at + 1]) <= 0xEF) ||
            uchar(jpeg[at + 1]) == 0xFE)) {
        // Skips the 2 marker bytes plus the stored length. For example, an APP0 at offset 2 with
        // length 16 moves at to 20.
        at += 2 + ((uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]));
    }
    // Insertion happens at the first segment that is neither APP nor COM, so JFIF and Exif stay in
    // front of the blackboard.
    return jpeg.left(at) + segments_of(layout) + jpeg.mid(at);
}

}  // namespace test_support
