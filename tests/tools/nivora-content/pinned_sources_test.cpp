/*
 * Loads the real content sources and checks their totals, a few corrected verses and one corrected
 * quarter start. A second test alters a single number in a private copy and expects the load to
 * fail with an error naming that file. The shared source folder is only read, so the tests do not
 * affect one another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "arabic_text.h"
#include "engine/errors.h"
#include "package_files.h"
#include "pinned_sources.h"
#include "support/test_paths.h"
#include "temporary_directory.h"

namespace nivora::content {
namespace {

// Scans linearly and returns a reference into sources.verses, so the sources must outlive it. An
// unknown reference throws, which fails the test at once.
const SourceVerse &verse(const PinnedSources &sources, int surah, int ayah)
{
    for (const SourceVerse &v : sources.verses) {
        if (v.surah == surah && v.ayah == ayah)
            return v;
    }
    throw std::runtime_error("no such verse");
}

TEST(PinnedSources, ReadsTheVerifiedInputs)
{
    const PinnedSources sources = PinnedSources::load(test::contentSourcesDir());
    EXPECT_EQ(sources.verses.size(), 6236u);
    EXPECT_EQ(sources.surahs.size(), 114u);
    EXPECT_EQ(sources.lists.pageStarts.size(), 604u);
    EXPECT_EQ(sources.lists.juzStarts.size(), 30u);
    EXPECT_EQ(sources.lists.quarterStarts.size(), 240u);
    EXPECT_EQ(sources.lists.rukuStarts.size(), 556u);
    EXPECT_EQ(sources.lists.sajdaAyahs.size(), 15u);

    // The whitespace corrections.
    EXPECT_EQ(verse(sources, 2, 72).text.find("\u2009"), std::string::npos);
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the
    // verse starts with these words.
    EXPECT_EQ(stripMarks(verse(sources, 37, 164).text).rfind("وما منا إلا", 0), 0u);
    EXPECT_NE(stripMarks(verse(sources, 41, 47).text).find(" ما منا من "), std::string::npos);
    // The quarter of 15:49 (verse 1851), not 15:50.
    const auto &quarters = sources.lists.quarterStarts;
    // The list holds running verse numbers counted from 1 across all surahs, not surah and ayah
    // pairs.
    EXPECT_NE(std::find(quarters.begin(), quarters.end(), 1851), quarters.end());
    EXPECT_EQ(std::find(quarters.begin(), quarters.end(), 1852), quarters.end());
    // The open tanween stays in the encoding of the Complex's font: hudan
    // with its open fathatan U+0657.
    EXPECT_NE(verse(sources, 2, 2).text.find("\u0647\u064F\u062F\u0657\u0649"), std::string::npos);
}

TEST(PinnedSources, RefusesAnInputThatDoesNotMatchItsDigest)
{
    const std::filesystem::path copy = makeTemporaryDirectory() / "content-sources";
    // The edit below must land in a copy, because the other tests load the original folder.
    std::filesystem::copy(test::contentSourcesDir(), copy, std::filesystem::copy_options::recursive);
    const std::filesystem::path lists = copy / "npm/quran-meta-6.0.17/src/lists/HafsLists.ts";
    std::string text = readFileBytes(lists);
    // Swapping four digits for four keeps the file size, so a size check alone could not notice
    // the change. If "1852" were absent, replace would throw and the test would fail rather than
    // pass on unchanged input.
    text.replace(text.find("1852"), 4, "1851");
    writeFileBytes(lists, text);
    try {
        PinnedSources::load(copy);
        ADD_FAILURE() << "a changed input was accepted";
    } catch (const FormatError &error) {
        EXPECT_NE(std::string(error.what()).find("HafsLists.ts"), std::string::npos) << error.what();
    }
    // The copy sits one level inside the temporary directory, so removing the parent clears both.
    std::filesystem::remove_all(copy.parent_path());
}

} // namespace
} // namespace nivora::content
