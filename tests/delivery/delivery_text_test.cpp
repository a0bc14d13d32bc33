/*
 * Tests the rules for delivery text and records. find_unencodable and encode_sjis decide which
 * text Shift_JIS can carry and point at the first offending character. resolve_record layers a
 * folder row's classes, a photo's blackboard and the user's edits, while default_classes and
 * default_title supply the starting values. normalize_date and check_record validate typed fields,
 * and inputs_json and parse_inputs round-trip the saved inputs. Every test builds plain values in
 * memory and calls these functions directly, so no test depends on another or on any files.
 */
#include <gtest/gtest.h>

#include <QString>

#include "delivery/delivery_state.h"
#include "delivery/record_checks.h"
#include "delivery/record_resolution.h"
#include "delivery/sjis_text.h"

using namespace delivery;

namespace {

// One case of the character table: the input text, the fault expected, the 1-based position of the
// first offending character counted in characters, not UTF-16 units (the emoji in 完了😀 is 3), and a
// fragment the user-facing message must contain.
struct CharCase {
    const char* name;
    QString text;
    CharFault fault;
    int position;
    const char* named;  // what the message must name
};

TEST(DeliveryText, RefusesWhatShiftJisCannotHoldNamingTheCharacter) {
    // 0xD800 is a high surrogate; with no low surrogate after it, the string it ends is not valid
    // UTF-16, which QStringLiteral cannot spell, hence the separate QChar.
    const QChar lone(char16_t(0xD800));
    const CharCase cases[] = {
        {"plain", QStringLiteral("橋台A-1 施工状況（其の2）"), CharFault::none, 0, ""},
        {"wave dash, both spellings", QStringLiteral("A～B〜C"), CharFault::none, 0, ""},
        {"half-width kana", QStringLiteral("橋ｶﾅ"), CharFault::half_width_kana, 2, "「ｶ」"},
        {"NEC circled digit", QStringLiteral("杭①"), CharFault::machine_dependent, 2, "「①」"},
        {"NEC corporation sign", QStringLiteral("㈱山田"), CharFault::machine_dependent, 1,
         "「㈱」"},
        {"IBM extension", QStringLiteral("髙橋"), CharFault::machine_dependent, 1, "「髙」"},
        {"outside JIS", QStringLiteral("𠮷野"), CharFault::not_jis, 1, "U+20BB7"},
        {"emoji", QStringLiteral("完了😀"), CharFault::not_jis, 3, "U+1F600"},
        {"lone surrogate", QStringLiteral("ab") + lone, CharFault::broken, 3, "壊れた文字"},
        {"line break", QStringLiteral("一行目\n二行目"), CharFault::control, 4, "制御文字"},
        {"yen sign", QStringLiteral("¥100"), CharFault::not_jis, 1, "「¥」"},
    };
    // Each case checks three things together: the fault kind, that encode_sjis yields bytes
    // exactly when no fault is found, and, for faulty text, the position and the character named
    // in the message.
    for (const CharCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CharFinding finding = find_unencodable(c.text);
        EXPECT_EQ(finding.fault, c.fault);
        EXPECT_EQ(encode_sjis(c.text).has_value(), c.fault == CharFault::none);
        if (c.fault != CharFault::none) {
            EXPECT_EQ(finding.position, c.position);
            // The fragment is the character itself in 「」 or, for the two characters above the BMP,
            // its U+ code point; broken and control characters are named by a word, since they
            // cannot be shown.
            EXPECT_TRUE(finding.message().contains(QString::fromUtf8(c.named)))
                << finding.message().toStdString();
        }
    }
}

TEST(DeliveryText, EncodesJisX0208AsShiftJis) {
    // 写真 is 8E CA 90 5E; both wave dashes are 81 60; ASCII stays.
    EXPECT_EQ(*encode_sjis(QStringLiteral("写真A～〜")), QByteArray::fromHex("8eca905e4181608160"));
    EXPECT_EQ(*encode_sjis(QStringLiteral("熙")), QByteArray::fromHex("eaa4"));  // last of row 84
    // sjis_length counts encoded bytes, not characters: two for each of 写 and 真 and one for A
    // gives 5.
    EXPECT_EQ(sjis_length(QStringLiteral("写真A")), 5);
}

// Three layers in rising precedence: the folder row's classes, then each field the blackboard
// fills, then each field the user typed.
TEST(DeliveryRecord, BlackboardFillsTheRowFillsTheRestAndTheUsersEditsWin) {
    SourceRow row;
    row.folder = QStringLiteral("/site/施工状況写真");
    row.minor = QStringLiteral("施工状況写真");
    // default_classes seeds the major and photo classes from the folder name; the two lines after
    // it set the work type and kind as the row's own values.
    row.classes = default_classes(row.folder);
    row.classes.work_type = QStringLiteral("道路土工");
    row.classes.work_kind = QStringLiteral("掘削工");

    SourcePhoto plain;
    plain.path = QStringLiteral("/site/施工状況写真/掘削_2.jpg");
    // With no blackboard and no edits, every class comes from the row.
    const PhotoRecord from_row = resolve_record(row, plain);
    EXPECT_EQ(from_row.major_class, QStringLiteral("工事"));
    EXPECT_EQ(from_row.photo_class, QStringLiteral("施工状況写真"));
    EXPECT_EQ(from_row.work_type, QStringLiteral("道路土工"));
    EXPECT_EQ(from_row.work_kind, QStringLiteral("掘削工"));
    EXPECT_EQ(from_row.title, QStringLiteral("掘削"));  // the caption, duplicate number off
    EXPECT_FALSE(from_row.representative);
    EXPECT_FALSE(from_row.has_blackboard);

    photobook_core::BlackboardData board;
    board.photo_classification = QStringLiteral("品質管理写真");
    board.construction_type = QStringLiteral("舗装工");
    board.title = QStringLiteral("転圧状況");
    board.shooting_spot = QStringLiteral("No.3+10");
    board.is_representative = true;
    board.contractor_remarks = QStringLiteral("黒板の説明");
    SourcePhoto boarded = plain;
    boarded.blackboard = board;
    const PhotoRecord from_board = resolve_record(row, boarded);
    EXPECT_EQ(from_board.major_class, QStringLiteral("工事"));  // the board left it empty
    EXPECT_EQ(from_board.photo_class, QStringLiteral("品質管理写真"));
    EXPECT_EQ(from_board.work_type, QStringLiteral("舗装工"));
    // The board sets no work kind, so the row's 掘削工 stays.
    EXPECT_EQ(from_board.work_kind, QStringLiteral("掘削工"));
    EXPECT_EQ(from_board.title, QStringLiteral("転圧状況"));
    EXPECT_EQ(from_board.spot, QStringLiteral("No.3+10"));
    EXPECT_TRUE(from_board.representative);
    EXPECT_EQ(from_board.remarks, QStringLiteral("黒板の説明"));
    EXPECT_TRUE(from_board.has_blackboard);

    SourcePhoto edited = boarded;
    // Typed text is trimmed before use, so the surrounding spaces vanish from the title.
    edited.edits.title = QStringLiteral("  転圧状況（再）  ");
    edited.edits.spot = QString();  // typed empty: no spot, whatever the board says
    edited.edits.representative = false;
    // Edits hold optional values: a field left unset falls through to the board and the row, as
    // work_type does below, while one set even to empty wins.
    edited.edits.frequency = true;
    const PhotoRecord from_user = resolve_record(row, edited);
    EXPECT_EQ(from_user.title, QStringLiteral("転圧状況（再）"));
    EXPECT_EQ(from_user.spot, QString());
    EXPECT_FALSE(from_user.representative);
    EXPECT_TRUE(from_user.frequency);
    EXPECT_EQ(from_user.work_type, QStringLiteral("舗装工"));
}

// The photo class is taken from the folder name only when that name, with a leading 02_ skipped,
// is exactly a listed class; a trailing digit or an unlisted name leaves it empty, while
// major_class still defaults to 工事.
TEST(DeliveryRecord, DefaultsFollowTheBooksCaptionAndFolderName) {
    EXPECT_EQ(default_classes(QStringLiteral("/a/安全管理写真")).photo_class,
              QStringLiteral("安全管理写真"));
    EXPECT_EQ(default_classes(QStringLiteral("/a/02_品質管理写真")).photo_class,
              QStringLiteral("品質管理写真"));
    EXPECT_EQ(default_classes(QStringLiteral("/a/品質管理写真2")).photo_class, QString());
    EXPECT_EQ(default_classes(QStringLiteral("/a/安全対策")).photo_class, QString());
    EXPECT_EQ(default_classes(QStringLiteral("/a/安全対策")).major_class, QStringLiteral("工事"));

    SourceRow row;
    row.folder = QStringLiteral("/a/全景");
    row.minor = QStringLiteral("全景");
    SourcePhoto same;
    same.path = QStringLiteral("/a/全景/全景_3.jpg");
    // The file name without its _3 duplicate number equals the row's minor name, giving 全景; when a
    // caption is present, it wins over the file name.
    EXPECT_EQ(default_title(row, same), QStringLiteral("全景"));
    SourcePhoto captioned;
    captioned.path = QStringLiteral("/a/全景/IMG_0001.jpg");
    captioned.caption = QStringLiteral("東側から");
    EXPECT_EQ(default_title(row, captioned), QStringLiteral("東側から"));
}

// Slash, dash and dot separators, one-digit months and days and surrounding spaces are accepted
// and come back zero-padded in YYYY-MM-DD form; an impossible day, an era date or full-width
// digits give no value.
TEST(DeliveryRecord, TypedDatesAreNormalisedOrRefused) {
    EXPECT_EQ(normalize_date(QStringLiteral("2026/7/4")), QStringLiteral("2026-07-04"));
    EXPECT_EQ(normalize_date(QStringLiteral(" 2026-07-24 ")), QStringLiteral("2026-07-24"));
    EXPECT_EQ(normalize_date(QStringLiteral("2024.2.29")), QStringLiteral("2024-02-29"));
    EXPECT_FALSE(normalize_date(QStringLiteral("2026-02-30")));
    EXPECT_FALSE(normalize_date(QStringLiteral("令和8年7月4日")));
    EXPECT_FALSE(normalize_date(QStringLiteral("２０２６-07-04")));
}

// Each Problem's line() names the folder, the photo's file name and the field before the reason;
// the long title's line is marked （注意）, a warning.
TEST(DeliveryRecord, ChecksNameFieldAndReason) {
    PhotoRecord record;
    record.source_path = QStringLiteral("/a/橋梁/p.jpg");
    record.folder = QStringLiteral("橋梁");
    record.major_class = QStringLiteral("工事");
    record.photo_class = QStringLiteral("施工写真");  // not in the list
    record.title = QString(200, QChar(0x6A4B));       // 橋 ×200: long, warned
    record.date = QStringLiteral("2026-13-01");
    const auto problems = check_record(record);
    QStringList lines;
    for (const Problem& p : problems) {
        lines << p.line();
    }
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(
        QStringLiteral("フォルダ「橋梁」 写真「p.jpg」 写真区分: 「施工写真」は使えません")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(
        QStringLiteral("（注意）フォルダ「橋梁」 写真「p.jpg」 写真タイトル: 目安の長さ")))
        << all.toStdString();
    EXPECT_TRUE(
        all.contains(QStringLiteral("撮影年月日: 「2026-13-01」は日付として正しくありません")))
        << all.toStdString();
    // With the date also fixed, only warnings may remain, and the long title is still one of them.
    record.major_class = QStringLiteral("測量");  // 写真区分 is free text then
    record.date = QStringLiteral("2026-12-01");
    for (const Problem& p : check_record(record)) {
        EXPECT_EQ(p.severity, Severity::warning) << p.line().toStdString();
    }
}

// inputs_json writes only what the user set, so the photo with empty PhotoEdits is left out of the
// JSON and is removed from inputs before the round-trip comparison.
TEST(DeliveryState, RoundTripsAndOldProjectsGetDefaults) {
    DeliveryInputs inputs;
    inputs.standard = QStringLiteral("土木201603-01");
    inputs.target_dir = QStringLiteral("/納品");
    RowClasses classes;
    classes.photo_class = QStringLiteral("施工状況写真");
    classes.work_type = QStringLiteral("道路土工");
    inputs.rows.insert(QStringLiteral("/site/A"), classes);
    PhotoEdits edits;
    edits.title = QStringLiteral("題");
    edits.date = QStringLiteral("2026-07-24");
    edits.representative = true;
    inputs.photos.insert(QStringLiteral("/site/A/1.jpg"), edits);
    inputs.photos.insert(QStringLiteral("/site/A/2.jpg"), PhotoEdits{});  // nothing typed

    const auto json = inputs_json(inputs);
    EXPECT_FALSE(json["photos"].contains("/site/A/2.jpg"));
    inputs.photos.remove(QStringLiteral("/site/A/2.jpg"));
    EXPECT_EQ(parse_inputs(json), inputs);

    // An empty JSON parses to default inputs and default inputs serialise to empty JSON, so a
    // project without these keys loads as defaults.
    EXPECT_EQ(parse_inputs(nlohmann::ordered_json()), DeliveryInputs{});
    EXPECT_TRUE(inputs_json(DeliveryInputs{}).empty());
    // Parsing is lenient field by field: a non-string standard falls back to DEFAULT_STANDARD, a
    // row that is not an object is dropped, a numeric title stays unset, and a frequency of 1
    // still reads as true.
    const auto odd = nlohmann::ordered_json::parse(
        R"({"standard": 3, "rows": {"/x": "no"}, "photos": {"/p.jpg": {"title": 5, "frequency": 1}}})");
    const DeliveryInputs lenient = parse_inputs(odd);
    EXPECT_EQ(lenient.standard, QString::fromUtf8(DEFAULT_STANDARD));
    EXPECT_TRUE(lenient.rows.isEmpty());
    EXPECT_FALSE(lenient.photos.value(QStringLiteral("/p.jpg")).title);
    EXPECT_EQ(lenient.photos.value(QStringLiteral("/p.jpg")).frequency, true);
}

}  // namespace
