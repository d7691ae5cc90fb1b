#include "test_narrations.h"

#include <map>
#include <stdexcept>
#include <vector>

#include <QFile>

#include "data/bytes/gzip.h"
#include "services/addons/riwaya_addon_package_verifier.h"
#include "support/test_paths.h"

namespace nivora::test {

namespace {

// Throws with the relative path when the file cannot be opened, so a missing asset is not mistaken
// for an empty one.
QByteArray readSourceFile(const std::string &relative)
{
    QFile file(QString::fromStdString((sourceDir() / relative).string()));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + relative);
    return file.readAll();
}

const Json &hafsText()
{
    // Parsed on the first call only; if reading throws, the static stays uninitialised and the
    // next call tries again.
    static const Json hafs = [] {
        const QByteArray text = gunzip(readSourceFile("assets/quran/riwaya_hafs.json.gz"));
        return Json::parse(text.cbegin(), text.cend());
    }();
    return hafs;
}

// Merges row `later` into row `earlier`: one verse made of both.
Json mergedRow(const Json &earlier, const Json &later)
{
    // Columns not set below keep the earlier verse's values. Surah (0) and page (8) are the same
    // in both rows, because buildStandIn merges only within one surah and page.
    Json row = earlier;
    row[4] = later[4]; // the merged verse ends where the later one did
    for (int metric = 5; metric <= 7; ++metric)
        row[metric] = earlier[metric].get<std::int64_t>() + later[metric].get<std::int64_t>();
    row[9] = earlier[9].get<std::string>() + " " + later[9].get<std::string>();
    return row;
}

Json buildStandIn(const QString &code)
{
    // For Douri the target is 6204; from the 6236 Hafs verses that leaves 32 merges.
    const std::optional<qint64> target = expectedRiwayaVerseCount(code);
    if (!target)
        throw std::invalid_argument("no verse count for " + code.toStdString());
    const Json &rows = hafsText()["ayahs"];
    const std::size_t total = rows.size();
    // Unsigned subtraction: it relies on the narration having no more verses than the Hafs text.
    const std::size_t merges = total - static_cast<std::size_t>(*target);

    // Verses to fold into their predecessor, spread over the whole text and
    // never touching the first verses or surah 114.
    std::vector<bool> absorbed(total, false);
    // With 32 merges the step is (6236 - 40) / 32 = 193, so the searches start at rows 10, 203 and
    // so on up to 5993. The 40 rows held back leave room to move forward from the last start; no
    // merges would mean dividing by zero.
    const std::size_t step = merges == 0 ? 0 : (total - 40) / merges;
    std::size_t placed = 0;
    for (std::size_t k = 0; k < merges; ++k) {
        // Moves on from the preferred row to the first pair that may be merged: same surah, same
        // page, neither verse already absorbed.
        for (std::size_t j = 10 + k * step; j + 1 < total; ++j) {
            const Json &a = rows[j];
            const Json &b = rows[j + 1];
            if (absorbed[j] || absorbed[j + 1] || a[0] != b[0] || a[8] != b[8] || a[0] == 114)
                continue;
            absorbed[j + 1] = true;
            ++placed;
            break;
        }
    }
    // A search that ran off the end would otherwise leave a text with too many verses.
    if (placed != merges)
        throw std::logic_error("could not place every merge");

    Json ayahs = Json::array();
    for (std::size_t i = 0; i < total; ++i) {
        if (absorbed[i])
            continue;
        Json row = rows[i];
        for (std::size_t next = i + 1; next < total && absorbed[next]; ++next)
            row = mergedRow(row, rows[next]);
        ayahs.push_back(std::move(row));
    }
    // Merging leaves gaps in the numbers: once verse 5 is folded into 4, the old verse 6 must
    // become 5. Surah 0 matches no row, so the first row starts at verse 1. Column 2 is the
    // zero-based position in the whole text.
    std::int64_t surah = 0;
    std::int64_t verse = 0;
    for (std::size_t i = 0; i < ayahs.size(); ++i) {
        Json &row = ayahs[i];
        verse = row[0].get<std::int64_t>() == surah ? verse + 1 : 1;
        surah = row[0].get<std::int64_t>();
        row[1] = verse;
        row[2] = i;
    }

    const std::string name = code.toStdString();
    // Derived from the verse count: 6204 gives 904.
    Json riwaya{{"id", 900 + static_cast<int>(*target % 100)},
                {"code", name},
                {"name_ar", "بيانات اختبار، ليست رواية"},
                {"qiraa_code", "test_data"},
                {"qiraa_name_ar", "بيانات اختبار"},
                {"has_full_text", true},
                {"adad_type_id", 1},
                {"adad_code", "test_data"},
                {"adad_name_ar", "بيانات اختبار"}};
    // Braced lists are evaluated left to right, so ayah_count reads the size before the next entry
    // moves the array away.
    return Json{{"test_data",
                 "Synthetic test fixture: the Hafs text with verses merged to reach the verse count of " + name
                     + ". It is not the " + name + " narration and must never be shipped."},
                {"schema_version", 1},
                {"page_count", 604},
                {"riwaya", std::move(riwaya)},
                {"ayah_count", ayahs.size()},
                {"ayahs", std::move(ayahs)}};
}

} // namespace

const Json &testNarrationDocument(const QString &code)
{
    // Map nodes do not move when others are added, so references handed out earlier remain valid.
    // A build that throws leaves no entry behind.
    static std::map<QString, Json> cache;
    auto it = cache.find(code);
    if (it == cache.end())
        it = cache.emplace(code, buildStandIn(code)).first;
    return it->second;
}

const QByteArray &testNarrationPackage(const QString &code)
{
    static std::map<QString, QByteArray> cache;
    auto it = cache.find(code);
    if (it == cache.end())
        it = cache.emplace(code, gzipDeterministic(QByteArray::fromStdString(testNarrationDocument(code).dump()))).first;
    return it->second;
}

const QByteArray &testNarrationFont(const QString &code)
{
    static const QByteArray quranFont = readSourceFile("assets/fonts/AmiriQuran.ttf");
    static const QByteArray textFont = readSourceFile("assets/fonts/Amiri-Regular.ttf");
    return code == QLatin1String("warsh") ? quranFont : textFont;
}

} // namespace nivora::test
