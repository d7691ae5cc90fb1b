/*
 * Checks the names under which enum members are stored and the lookup from a name back to a
 * member. A shared template walks each enum by position and tests both directions, while a second
 * test covers texts that match no name. The name lists are spelled out here because stored data
 * depends on them: renaming or reordering members must show up as a failure.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "domain/app_enums.h"
#include "domain/numeral_system.h"
#include "domain/reader_modes.h"

using namespace nivora;

namespace {

// Every member's stored name, in declaration order, and the way back.
template <typename E>
void expectStoredNames(const std::vector<std::string_view> &names, E fallback)
{
    // Equal sizes are required before the loop, which indexes the expected names and casts each
    // position to a member.
    ASSERT_EQ(EnumNames<E>::names.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The cast relies on enumerators numbered from 0 without gaps, in the order of the
        // expected names.
        const auto member = static_cast<E>(i);
        EXPECT_EQ(storedName(member), names[i]);
        EXPECT_EQ(enumByName(names[i], fallback), member) << names[i];
    }
}

} // namespace

TEST(EnumNames, EveryMemberIsStoredByItsOwnName)
{
    // The fallback passed for each enum is its last member, so a failed lookup of an earlier name
    // returns the wrong member and is noticed.
    expectStoredNames<AppSection>({"home", "reader", "plans", "surahs", "settings"}, AppSection::settings);
    expectStoredNames<PlanType>({"khatma", "prayer", "nivora"}, PlanType::nivora);
    expectStoredNames<NumeralSystem>({"arabic", "indian"}, NumeralSystem::indian);
    expectStoredNames<AppThemeMode>({"system", "light", "dark"}, AppThemeMode::dark);
    expectStoredNames<ReaderDisplayMode>({"mushafPages", "tadabbur", "traditional", "companions", "surah", "tajRukus",
                                          "tattawiMaqari", "bukharaRukus"},
                                         ReaderDisplayMode::bukharaRukus);
    expectStoredNames<ReaderGranularity>(
        {"page", "juz", "hizb", "halfHizb", "quarterHizb", "eighthHizb", "ruku", "maqra", "surah"},
        ReaderGranularity::surah);
}

// No trimming, case folding or change of word style takes place: "reader " with a space and
// "mushaf_pages" both give the fallback, as do an empty text and nullopt.
TEST(EnumNames, NamesMatchExactlyOrGiveTheFallback)
{
    EXPECT_EQ(enumByName("Reader", AppSection::home), AppSection::home);
    EXPECT_EQ(enumByName("reader ", AppSection::home), AppSection::home);
    EXPECT_EQ(enumByName("", AppSection::plans), AppSection::plans);
    EXPECT_EQ(enumByName(std::nullopt, ReaderGranularity::juz), ReaderGranularity::juz);
    EXPECT_EQ(enumByName("mushaf_pages", ReaderDisplayMode::tadabbur), ReaderDisplayMode::tadabbur);
}
