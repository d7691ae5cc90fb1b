/*
 * Reads the Complex's verse files and the licence text inside its fonts, refusing input that does
 * not have the expected form. For a verse file, each row is decoded to code points, loses its
 * closing verse number, has its spaces normalised and is encoded back to UTF-8, in file order. The
 * font path is separate: it walks the table directory to the naming table and decodes one UTF-16
 * string there, with its 16-bit and 32-bit reads going through bounds-checked helpers. No state is
 * shared apart from a constant table of narrations.
 */
#include "kfgqpc_narrations.h"

#include <cstdint>

#include "arabic_text.h"
#include "engine/errors.h"
#include "engine/json_access.h"
#include "package_files.h"
#include "verse_key.h"

namespace nivora::content {

namespace {

constexpr char32_t kNoBreakSpace = 0x00A0;
// The ten digits follow one another from here, so subtracting this gives a digit's value.
constexpr char32_t kArabicIndicZero = 0x0660;

// A page may be a JSON number or a string; a number is turned into its text first, so 85, "85" and
// "85-86" all give 85.
int firstPage(const Json &page, const std::string &where)
{
    const std::string text = page.is_string() ? page.get<std::string>() : page.dump();
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    // After the digits only the end or a dash may follow: "85a" and "-86" are both refused.
    if (digits == 0 || (digits < text.size() && text[digits] != '-'))
        throw FormatError("KFGQPC verse " + where + " has an unreadable page \"" + text + "\"");
    return std::stoi(text.substr(0, digits));
}

// The verse text without its trailing number, which must be `ayah`.
std::u32string withoutVerseNumber(std::u32string text, int ayah, const std::string &where)
{
    // Spaces after the number are passed over first, so that the digit scan starts at the number
    // itself.
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == U' ' || text[end - 1] == kNoBreakSpace))
        --end;
    std::size_t start = end;
    while (start > 0 && text[start - 1] >= kArabicIndicZero && text[start - 1] <= kArabicIndicZero + 9)
        --start;
    int number = 0;
    for (std::size_t i = start; i < end; ++i)
        number = number * 10 + static_cast<int>(text[i] - kArabicIndicZero);
    // The test for no digits is separate because number would then be 0, which alone would match
    // an ayah of 0.
    if (start == end || number != ayah)
        throw FormatError("KFGQPC verse " + where + " does not end with its number");
    // Cuts the number and whatever follows it, but leaves the space before it for normalizedSpaces
    // to trim.
    text.resize(start);
    return text;
}

// A space is added only after a non-space, which drops leading spaces and collapses runs; at most
// one is then left at the end to remove.
std::u32string normalizedSpaces(const std::u32string &text)
{
    std::u32string result;
    for (char32_t c : text) {
        const bool space = c == U' ' || c == kNoBreakSpace;
        if (space) {
            if (!result.empty() && result.back() != U' ')
                result += U' ';
        } else {
            result += c;
        }
    }
    while (!result.empty() && result.back() == U' ')
        result.pop_back();
    return result;
}

// Big-endian, as font files store numbers: bytes 04 09 give 0x0409. The casts to unsigned char
// keep a byte from 0x80 up from being sign-extended into the result.
std::uint16_t u16(std::string_view bytes, std::size_t at)
{
    if (at + 2 > bytes.size())
        throw FormatError("Font naming table is cut short");
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8)
                                      | static_cast<unsigned char>(bytes[at + 1]));
}

std::uint32_t u32(std::string_view bytes, std::size_t at)
{
    return (static_cast<std::uint32_t>(u16(bytes, at)) << 16) | u16(bytes, at + 2);
}

} // namespace

const std::vector<KfgqpcNarration> &kfgqpcNarrations()
{
    // Built on the first call and kept, so the returned reference stays valid. The rows are filled
    // by position and must follow the field order of KfgqpcNarration.
    static const std::vector<KfgqpcNarration> narrations = {
        {"hafs", "kfgqpc/hafs/data/hafsData_v18.json", "", 6236, false},
        {"shuba", "kfgqpc/shouba/data/ShoubaData08.json", "kfgqpc/shouba/font/shouba.8.ttf", 6236, true},
        {"qaloun", "kfgqpc/qaloon/data/QaloonData_v10.json", "kfgqpc/qaloon/font/qaloon.10.ttf", 6214, true},
        {"warsh", "kfgqpc/warsh/data/warshData_v10.json", "kfgqpc/warsh/font/warsh.10.ttf", 6214, true},
        // Abu Amr's narrators follow the First Madinan count with Shayba's
        // choices (6,217), Ibn Kathir's the Makkan count with the end at 78:40
        // (6,220), as the Complex's printed mushafs of them do.
        {"douri_abu_amr", "kfgqpc/doori/data/DooriData_v09.json", "kfgqpc/doori/font/doori.9.ttf", 6217, true},
        {"sousi", "kfgqpc/soosi/data/SoosiData09.json", "kfgqpc/soosi/font/soosi.9.ttf", 6217, true},
        {"bazzi", "kfgqpc/bazzi/data/BazziData_v07.json", "kfgqpc/bazzi/font/bazzi.7.ttf", 6220, true},
        {"qunbul", "kfgqpc/qumbul/data/QumbulData_v07.json", "kfgqpc/qumbul/font/qumbul.7.ttf", 6220, true},
    };
    return narrations;
}

std::vector<KfgqpcVerse> readKfgqpcNarration(const std::filesystem::path &file)
{
    const Json document = json::parse(readFileBytes(file), file.string());
    if (!document.is_array())
        throw FormatError("KFGQPC narration " + file.string() + " is not an array of verses");
    std::vector<KfgqpcVerse> verses;
    verses.reserve(document.size());
    for (const Json &row : document) {
        if (!row.is_object())
            throw FormatError("KFGQPC narration " + file.string() + " holds a verse that is not an object");
        KfgqpcVerse verse;
        verse.surah = static_cast<int>(json::requireInt(row, json::has(row, "sura_no") ? "sura_no" : "sora"));
        verse.ayah = static_cast<int>(json::requireInt(row, "aya_no"));
        verse.juz = static_cast<int>(json::requireInt(row, "jozz"));
        const std::string where = keyOf(verse.surah, verse.ayah) + " of " + file.filename().string();
        const Json *page = json::find(row, "page");
        if (!page)
            throw FormatError("KFGQPC verse " + where + " has no page");
        verse.page = firstPage(*page, where);
        // The number goes first and the spaces after it; the other way round, the space before the
        // number would remain at the end.
        const std::u32string text =
            normalizedSpaces(withoutVerseNumber(decodeUtf8(json::requireString(row, "aya_text")), verse.ayah, where));
        // Reached by a verse that consists of nothing but its number.
        if (text.empty())
            throw FormatError("KFGQPC verse " + where + " has no text");
        verse.text = encodeUtf8(text);
        verses.push_back(std::move(verse));
    }
    return verses;
}

std::string fontLicenseDescription(std::string_view font)
{
    const std::uint16_t tableCount = u16(font, 4);
    for (std::uint16_t t = 0; t < tableCount; ++t) {
        // The directory has a 12-byte header and 16-byte records, so record 2 starts at byte 44;
        // its table offset, at +8, counts from the start of the file.
        const std::size_t record = 12 + 16 * static_cast<std::size_t>(t);
        if (font.substr(record, 4) != "name")
            continue;
        const std::size_t table = u32(font, record + 8);
        const std::uint16_t count = u16(font, table + 2);
        const std::size_t strings = table + u16(font, table + 4);
        for (std::uint16_t i = 0; i < count; ++i) {
            // Naming records of 12 bytes follow a 6-byte header; their string offsets count from
            // the storage area, not from the table.
            const std::size_t entry = table + 6 + 12 * static_cast<std::size_t>(i);
            const bool windowsEnglish =
                u16(font, entry) == 3 && u16(font, entry + 2) == 1 && u16(font, entry + 4) == 0x0409;
            if (!windowsEnglish || u16(font, entry + 6) != 13)
                continue;
            const std::size_t length = u16(font, entry + 8);
            const std::size_t offset = strings + u16(font, entry + 10);
            std::u32string text;
            // The length is in bytes and each step takes one two-byte UTF-16 unit.
            for (std::size_t at = offset; at + 1 < offset + length; at += 2) {
                char32_t unit = u16(font, at);
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    // Consumes the low half of the pair as well: D83D DE00 becomes 0x1F600.
                    at += 2;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (u16(font, at) - 0xDC00);
                }
                if (unit == U'\r') {
                    // Skips the carriage return of a CR LF pair, since the next pass adds the line
                    // feed; a lone one becomes a line feed below.
                    if (at + 3 < offset + length && u16(font, at + 2) == U'\n')
                        continue;
                    unit = U'\n';
                }
                text += unit;
            }
            return encodeUtf8(text);
        }
    }
    // Reached both when there is no naming table and when none of its records matches.
    throw FormatError("The font carries no licence description");
}

} // namespace nivora::content
