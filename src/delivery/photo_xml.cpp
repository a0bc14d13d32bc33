/*
 * Builds the text of PHOTO.XML and of the program's own DTD, with CRLF line ends, and turns
 * finished text into Shift_JIS bytes. record_text writes the prolog through one XmlLines and the
 * body through a second at depth zero, then indents every body line by one tab under photodata.
 * The element order written in record_text follows the content models listed in dtd_text, so the
 * two change together; optional elements whose value is empty are skipped, matching the "?" they
 * carry in the DTD.
 */
#include "delivery/photo_xml.h"

#include "base/error.h"
#include "delivery/sjis_text.h"

namespace delivery {

namespace {

// Only <, > and & are replaced, because values are only ever written as element content, where
// quotes need no escaping. Example: "A&B<1>" becomes "A&amp;B&lt;1&gt;".
QString escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
            case '<':
                out += QStringLiteral("&lt;");
                break;
            case '>':
                out += QStringLiteral("&gt;");
                break;
            case '&':
                out += QStringLiteral("&amp;");
                break;
            default:
                out += ch;
        }
    }
    return out;
}

// Writes XML with a fixed indentation, one element per line.
class XmlLines {
  public:
    void open(const char* name) {
        line(QStringLiteral("<%1>").arg(QString::fromUtf8(name)));
        ++depth_;
    }
    // Depth drops before the line is written, so a closing tag lines up with its opening tag.
    void close(const char* name) {
        --depth_;
        line(QStringLiteral("</%1>").arg(QString::fromUtf8(name)));
    }
    void leaf(const char* name, const QString& value) {
        const QString tag = QString::fromUtf8(name);
        line(QStringLiteral("<%1>%2</%1>").arg(tag, escaped(value)));
    }
    // Optional elements are left out when empty.
    void optional_leaf(const char* name, const QString& value) {
        if (!value.isEmpty()) {
            leaf(name, value);
        }
    }
    void line(const QString& text) {
        // Each level is one tab; at depth 2, leaf("種別", "x") gives "\t\t<種別>x</種別>\r\n".
        text_ += QString(depth_, QLatin1Char('\t')) + text + QStringLiteral("\r\n");
    }
    QString text() const { return text_; }

  private:
    QString text_;
    int depth_ = 0;
};

// Flags are written as the digits 1 and 0.
QString flag(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

QString record_text(const std::vector<PhotoRecord>& records, const QString& standard) {
    XmlLines xml;
    xml.line(QStringLiteral("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"));
    xml.line(QStringLiteral("<!DOCTYPE photodata SYSTEM \"%1\">").arg(QString::fromUtf8(DTD_NAME)));
    xml.line(QStringLiteral("<photodata DTD_version=\"%1\">").arg(QString::fromUtf8(DTD_VERSION)));
    // The photodata tag is written with line(), not open(), so xml's depth stays at zero; the body
    // is collected here and indented by the loop below instead.
    XmlLines body;
    body.open("基礎情報");
    body.leaf("写真フォルダ名", QStringLiteral("%1/%2").arg(QString::fromUtf8(PHOTO_FOLDER),
                                                            QString::fromUtf8(PIC_FOLDER)));
    body.leaf("適用要領基準", standard);
    body.close("基礎情報");
    for (const PhotoRecord& r : records) {
        body.open("写真情報");
        body.open("写真ファイル情報");
        body.leaf("シリアル番号", QString::number(r.serial));
        body.leaf("写真ファイル名", r.file_name);
        body.optional_leaf("写真ファイル日本語名", r.japanese_name);
        // Every record is given media number 1.
        body.leaf("メディア番号", QStringLiteral("1"));
        body.close("写真ファイル情報");
        body.open("撮影工種区分");
        body.leaf("写真-大分類", r.major_class);
        body.optional_leaf("写真区分", r.photo_class);
        body.optional_leaf("工種", r.work_type);
        body.optional_leaf("種別", r.work_kind);
        body.optional_leaf("細別", r.work_detail);
        body.leaf("写真タイトル", r.title);
        body.close("撮影工種区分");
        body.open("撮影情報");
        body.optional_leaf("撮影箇所", r.spot);
        // Written even when empty, as the DTD requires it; check_record reports an empty date as
        // an error before anything is written.
        body.leaf("撮影年月日", r.date);
        body.close("撮影情報");
        body.leaf("代表写真", flag(r.representative));
        body.leaf("提出頻度写真", flag(r.frequency));
        body.optional_leaf("施工管理値", r.control_value);
        body.optional_leaf("請負者説明文", r.remarks);
        body.close("写真情報");
    }
    QString text = xml.text();
    // SkipEmptyParts drops the empty piece after the last CRLF; body lines are never empty
    // otherwise, as each holds a tag.
    for (const QString& line : body.text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        text += QLatin1Char('\t') + line + QStringLiteral("\r\n");
    }
    return text + QStringLiteral("</photodata>\r\n");
}

QString dtd_text() {
    // The #FIXED "05" must stay equal to DTD_VERSION, which record_text writes into the photodata
    // tag.
    const char* lines[] = {
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>",
        "<!ELEMENT photodata (基礎情報, 写真情報+)>",
        "<!ATTLIST photodata DTD_version CDATA #FIXED \"05\">",
        "",
        "<!ELEMENT 基礎情報 (写真フォルダ名, 適用要領基準)>",
        "<!ELEMENT 写真フォルダ名 (#PCDATA)>",
        "<!ELEMENT 適用要領基準 (#PCDATA)>",
        "",
        "<!ELEMENT 写真情報 (写真ファイル情報, 撮影工種区分, 撮影情報, 代表写真, 提出頻度写真, "
        "施工管理値?, 請負者説明文?)>",
        "",
        "<!ELEMENT 写真ファイル情報 (シリアル番号, 写真ファイル名, 写真ファイル日本語名?, "
        "メディア番号)>",
        "<!ELEMENT シリアル番号 (#PCDATA)>",
        "<!ELEMENT 写真ファイル名 (#PCDATA)>",
        "<!ELEMENT 写真ファイル日本語名 (#PCDATA)>",
        "<!ELEMENT メディア番号 (#PCDATA)>",
        "",
        "<!ELEMENT 撮影工種区分 (写真-大分類, 写真区分?, 工種?, 種別?, 細別?, 写真タイトル)>",
        "<!ELEMENT 写真-大分類 (#PCDATA)>",
        "<!ELEMENT 写真区分 (#PCDATA)>",
        "<!ELEMENT 工種 (#PCDATA)>",
        "<!ELEMENT 種別 (#PCDATA)>",
        "<!ELEMENT 細別 (#PCDATA)>",
        "<!ELEMENT 写真タイトル (#PCDATA)>",
        "",
        "<!ELEMENT 撮影情報 (撮影箇所?, 撮影年月日)>",
        "<!ELEMENT 撮影箇所 (#PCDATA)>",
        "<!ELEMENT 撮影年月日 (#PCDATA)>",
        "",
        "<!ELEMENT 代表写真 (#PCDATA)>",
        "<!ELEMENT 提出頻度写真 (#PCDATA)>",
        "<!ELEMENT 施工管理値 (#PCDATA)>",
        "<!ELEMENT 請負者説明文 (#PCDATA)>",
    };
    QString text;
    for (const char* line : lines) {
        text += QString::fromUtf8(line) + QStringLiteral("\r\n");
    }
    return text;
}

// Converts with Layout::allowed; only when that fails is find_unencodable run, to name the first
// offending character, and what names the text in the message.
QByteArray to_sjis(const QString& text, const QString& what) {
    if (const auto bytes = encode_sjis(text, Layout::allowed)) {
        return *bytes;
    }
    throw base::Error(QStringLiteral("%1を Shift_JIS で書けません: %2")
                          .arg(what, find_unencodable(text).message()));
}

}  // namespace delivery
