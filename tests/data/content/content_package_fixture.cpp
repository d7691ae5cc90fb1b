/*
 * Builds a synthetic content package as JSON documents in memory and writes it below the root's
 * assets folder, with a manifest that holds the path, SHA-256 and size of the files. The
 * constructor fills the documents, a test may edit them, and write() serialises what they hold at
 * that moment, so a later edit needs another write(). addWarshAddon() only returns bytes and
 * queues manifest entries, so it has to run before write(). overwrite() leaves the manifest alone,
 * which lets a test make a file and its digest disagree.
 */
#include "content_package_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/bytes/gzip.h"
#include "data/bytes/sha256.h"

namespace nivora::test {

namespace {

// The order carries meaning: the position gives the catalogue id, and the first eight codes are
// the ones marked as having full text. Other code here picks hafs by position 0 and warsh by
// position 3.
const char *kNarrationCodes[20] = {"hafs",   "shuba",  "qaloun", "warsh",  "douri_abu_amr", "sousi", "bazzi",
                                   "qunbul", "duri_k", "abu_h",  "khalaf", "khallad",       "isa",   "ibn_j",
                                   "hisham", "ibn_dh", "ruways", "rawh",   "ishaq",         "idris"};

// Index 3 gives id 4, code warsh, qiraa_code q1 (3 / 2 rounds down) and full text; index 19 gives
// id 20, idris, q9 and no full text. The index must lie in 0 to 19, the bounds of the code table.
Json catalogEntry(int index)
{
    const std::string code = kNarrationCodes[index];
    return Json{{"id", index + 1},        {"code", code},
                {"name_ar", "رواية " + code}, {"qiraa_code", "q" + std::to_string(index / 2)},
                {"qiraa_name_ar", "قراءة"}, {"has_full_text", index < 8},
                {"adad_type_id", 1},        {"adad_code", "kufi"},
                {"adad_name_ar", "الكوفي"}};
}

Json makeCommon()
{
    Json catalog = Json::array();
    for (int i = 0; i < 20; ++i)
        catalog.push_back(catalogEntry(i));
    Json surahs = Json::array();
    for (int s = 1; s <= 114; ++s)
        surahs.push_back(Json{{"surah_number", s},        {"name_ar", "سورة"},         {"name_en", "Surah"},
                              {"transliteration", "Surah"}, {"revelation_place_ar", "مكية"},
                              {"revelation_place_en", "Meccan"}});
    Json pages = Json::array();
    for (int p = 1; p <= 604; ++p)
        pages.push_back(Json::array({p, 1, 1, 1, 1, 1}));
    return Json{{"schema_version", 1},
                {"catalog", catalog},
                {"surahs", surahs},
                {"pages", pages},
                {"common_boundary_keys", Json::array({"1:1"})},
                {"semantic", Json{{"links", Json::array()},
                                  {"decisions", Json::array()},
                                  {"sentence", Json::array()},
                                  {"construction", Json::array()},
                                  {"relation", Json::array()},
                                  {"coverage", Json::array()}}}};
}

// The end position is stored twice, as the section's end and inside its boundary score, so both
// agree when the section is built. A test that edits only "end" leaves the score at the old
// position.
Json segment(const std::string &level, int index, const Json &start, const Json &end)
{
    return Json{{"level", level},
                {"index", index},
                {"start", start},
                {"end", end},
                {"quantity_count", 10},
                {"target_quantity_count", 10.0},
                {"end_boundary_score", Json{{"after", end}}}};
}

} // namespace

// The narration's code comes from the catalogue entry; the unnamed string argument has no effect
// on the result.
Json makeNarrationText(const std::string &, const Json &entry, int rows)
{
    Json ayahs = Json::array();
    for (int i = 0; i < rows; ++i) {
        // Surahs 1..113 hold the early rows in order; the last row is 114:6.
        const bool last = i == rows - 1;
        // Multiplying before dividing keeps the integer division useful. With 604 rows, row 0 is
        // in surah 1, row 6 in surah 2 (678 / 604 is 1) and row 602 in surah 113. Verse numbers do
        // not restart with a surah, so row 6 is 2:7.
        const int surah = last ? 114 : 1 + i * 113 / rows;
        const int ayah = last ? 6 : i + 1;
        // With 604 rows, row i falls on page i + 1. With 610 rows some pages get two rows and the
        // last row still lands on 604. Fewer than 604 rows would leave pages without a row, which
        // the text validation refuses.
        const int page = 1 + i * 604 / rows;
        // The third value is the row's own index counted from 0, the ninth the page and the tenth
        // the text; the validation tests damage rows by these positions.
        ayahs.push_back(Json::array({surah, ayah, i, 1, ayah, 3, 3, 12, page, "كلمة كلمة كلمة"}));
    }
    return Json{{"schema_version", 1}, {"page_count", 604},       {"riwaya", entry},
                {"ayah_count", rows},  {"ayahs", std::move(ayahs)}};
}

// All sections start at 1:1 and only the ends move. Seven segments end at 2:1 to 2:6 and then at
// 114:6, the end a complete ready plan needs.
Json makePlanDocument(int segments, const std::string &levelName)
{
    Json sections = Json::array();
    for (int i = 1; i <= segments; ++i) {
        const Json end = i == segments ? Json{{"surah", 114}, {"ayah", 6}} : Json{{"surah", 2}, {"ayah", i}};
        sections.push_back(segment(levelName, i, Json{{"surah", 1}, {"ayah", 1}}, end));
    }
    return Json{{"schema_version", 10},
                {"riwaya", Json{{"id", 1}, {"code", "hafs"}}},
                {"settings", Json::object()},
                {"levels", Json{{levelName, sections}}}};
}

// Nothing is written to disk here. The documents depend on one another by hand-kept numbers, so a
// change to one may need a change to its partner.
ContentPackageFixture::ContentPackageFixture(QString root) : m_root(std::move(root))
{
    common = makeCommon();
    hafs = makeNarrationText("hafs", catalogEntry(0));
    // One division of each availability: a complete one whose two ranges match its count of 2, and
    // a count-only one with 540 and no ranges. They give the manifest's 2 divisions, 1 of them
    // available.
    readerDivisions = Json::parse(R"({"schema_version": 1, "riwaya_code": "hafs", "adad_code": "kufi",
        "divisions": [
          {"availability": "complete", "id": "taj_rukus_558", "name_ar": "ركوعات", "name_en": "Rukus", "unit": "ruku",
           "expected_count": 2, "ranges": [[1, 1, 1, 7], [2, 1, 114, 6]], "source": "test",
           "note_ar": "ملاحظة", "note_en": "Note"},
          {"availability": "documented_count_only", "id": "bukhara_historical_540", "name_ar": "ركوعات",
           "name_en": "Rukus", "unit": "ruku", "expected_count": 540, "ranges": [], "source": "test",
           "note_ar": "ملاحظة", "note_en": "Count only"}]})");
    readyPlans = Json::parse(R"({"schema_version": 1, "seed_version": 2, "plans": [
          {"id": "khatma_7_days", "asset": "quran/ready_plan_khatma_7_days.json.gz", "name_ar": "ختمة",
           "name_en": "Seven-day khatma", "riwaya_code": "hafs", "days": 7, "sessions_per_day": 1,
           "expected_segments": 7}]})");
    // Seven segments, to agree with expected_segments in the ready-plan catalogue above.
    readyPlan = makePlanDocument(7);
    defaultPlan = makePlanDocument(3, "juz");
    baseline = Json::parse(R"({"riwaya_code": "hafs", "levels": {"juz": [{"index": 1, "end": {"surah": 114, "ayah": 6}}]}})");
    // These counts are not derived from the documents. Adding a division or a plan means raising
    // the count here too, or the service refuses the catalogue.
    manifestCounts = Json{{"schema_version", 1},        {"catalog_count", 20},
                          {"complete_riwaya_count", 8}, {"page_count", 604},
                          {"reader_division_count", 2}, {"available_reader_division_count", 1},
                          {"ready_plan_count", 1},      {"ready_plan_seed_version", 2}};
}

// Counts the rows as they are now, so the manifest entry follows an edited text; the document's
// own ayah_count member does not.
int ContentPackageFixture::hafsAyahCount() const
{
    return static_cast<int>(hafs["ayahs"].size());
}

// Hashes exactly the bytes that go to disk, so for a .gz file the digest and size describe the
// compressed form.
void ContentPackageFixture::writeFile(const QString &manifestPath, const QByteArray &bytes, Json entry)
{
    overwrite(manifestPath, bytes);
    Json complete{{"path", manifestPath.toStdString()},
                  {"sha256", sha256Hex(bytes).toStdString()},
                  {"bytes", bytes.size()}};
    // Merged last, so a caller's member wins over a computed one of the same name.
    complete.update(entry);
    m_entries.push_back(std::move(complete));
}

void ContentPackageFixture::overwrite(const QString &manifestPath, const QByteArray &bytes) const
{
    // Manifest paths are relative to the assets folder: quran/common.json.gz lands in
    // assets/quran/common.json.gz below the root.
    const QString path = m_root + QStringLiteral("/assets/") + manifestPath;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // WriteOnly truncates an existing file, so a shorter replacement leaves no old tail. A short
    // write counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Returns the stored bytes unchanged, so a .gz file comes back still compressed.
QByteArray ContentPackageFixture::read(const QString &manifestPath) const
{
    QFile file(m_root + QStringLiteral("/assets/") + manifestPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + manifestPath.toStdString());
    return file.readAll();
}

void ContentPackageFixture::write()
{
    // Without this a second write() would list each file twice, once with an outdated digest.
    m_entries.clear();
    const auto gz = [](const Json &document) { return gzipDeterministic(QByteArray::fromStdString(document.dump())); };
    writeFile(QStringLiteral("quran/common.json.gz"), gz(common));
    writeFile(QStringLiteral("quran/riwaya_hafs.json.gz"), gz(hafs),
              Json{{"role", "riwaya"}, {"riwaya_code", "hafs"}, {"ayah_count", hafsAyahCount()}});
    writeFile(QStringLiteral("quran/reader_divisions.json"), QByteArray::fromStdString(readerDivisions.dump()));
    writeFile(QStringLiteral("quran/ready_plans.json"), QByteArray::fromStdString(readyPlans.dump()));
    writeFile(QStringLiteral("quran/ready_plan_khatma_7_days.json.gz"), gz(readyPlan));
    writeFile(QStringLiteral("quran/default_plan_hafs.json.gz"), gz(defaultPlan));
    writeFile(QStringLiteral("quran/baseline_hafs.json.gz"), gz(baseline));

    // A copy, so manifestCounts stays free of the file list. The manifest comes last because it
    // needs the digests of the files before it.
    Json manifest = manifestCounts;
    Json files = Json::array();
    for (const Json &entry : m_entries)
        files.push_back(entry);
    // Extra entries go at the end of the list, where tests reach them by counting back from its
    // size.
    for (const Json &entry : extraManifestEntries)
        files.push_back(entry);
    manifest["files"] = std::move(files);
    overwrite(QStringLiteral("quran/manifest.json"), QByteArray::fromStdString(manifest.dump(2)));
}

// Each call appends two more manifest entries, so it is meant to run once per fixture.
QuranRiwayaAddon ContentPackageFixture::addWarshAddon()
{
    QFile font(QStringLiteral("/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf"));
    if (!font.open(QIODevice::ReadOnly))
        throw std::runtime_error("the Amiri font (fonts-hosny-amiri) is needed");
    QuranRiwayaAddon addon;
    addon.riwayaCode = QStringLiteral("warsh");
    addon.fontFamily = QStringLiteral("UthmanicWarsh");
    // The bytes are Amiri's although the declared family is UthmanicWarsh, so the declared name
    // and the name inside the font differ.
    addon.fontBytes = font.readAll();
    // 610 rows against the 604 of Hafs lets a size check tell the two texts apart.
    addon.textBytes = gzipDeterministic(
        QByteArray::fromStdString(makeNarrationText("warsh", catalogEntry(3), 610).dump()));
    // The text entry goes in before the font entry; tests take them with front() and back().
    extraManifestEntries.push_back(Json{{"path", "quran/riwaya_warsh.json.gz"},
                                        {"sha256", sha256Hex(addon.textBytes).toStdString()},
                                        {"bytes", addon.textBytes.size()},
                                        {"role", "riwaya"},
                                        {"riwaya_code", "warsh"},
                                        {"ayah_count", 610}});
    extraManifestEntries.push_back(Json{{"path", "fonts/UthmanicWarsh.ttf"},
                                        {"sha256", sha256Hex(addon.fontBytes).toStdString()},
                                        {"bytes", addon.fontBytes.size()},
                                        {"role", "font"},
                                        {"riwaya_code", "warsh"},
                                        {"font_family", "UthmanicWarsh"}});
    return addon;
}

} // namespace nivora::test
