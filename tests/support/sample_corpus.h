#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/documents/ayah_ref.h"
#include "engine/json_access.h"

namespace nivora::test {

// A generation payload ({"common": ..., "riwaya": ...}) of the size of the
// whole Quran: 20 catalog entries, 114 surahs with their real verse counts
// (6,236 verses), 604 pages, quantities shaped like the mushaf's, common
// boundary keys, and semantic rows with a realistic mix of preferred,
// acceptable, topic-forbidden and hard-forbidden verse ends and their links.
// Deterministic: the same document on every call. Narration code "hafs".
Json sampleCorpusPayload();

// The real number of verses of each surah (Kufi count), surah 1 first.
const std::vector<int> &surahVerseCounts();

// A small handmade corpus for tests whose result can be worked out by hand.
// Surahs are numbered from `firstSurah`, verses from 1; each verse has the
// given quantity in every metric. Every verse end is in the common boundary
// keys unless excluded, and has no semantic row unless one is given.
class SmallCorpus {
public:
    explicit SmallCorpus(std::vector<std::vector<std::int64_t>> surahQuantities, int firstSurah = 1);

    struct Decision {
        std::string status = "preferred";
        std::string reason = "curated";
        double confidence = 1.0;
        double lexicalSimilarity = 0.0;
        std::string sharedTerms;
        std::optional<std::int64_t> topicBlockId;
    };
    struct Link {
        bool blocksBoundary = false;
        double semanticPenalty = 0.0;
        double topicPenalty = 0.0;
        std::string reasonCode = "continuation";
        std::string relationKind = "reference";
    };

    SmallCorpus &decision(AyahRef after, Decision decision);
    SmallCorpus &status(AyahRef after, const std::string &status);
    // The status of every verse end that has no decision of its own.
    SmallCorpus &defaultStatus(const std::string &status);
    SmallCorpus &link(AyahRef after, Link link);
    SmallCorpus &coverage(AyahRef after, std::int64_t count);
    SmallCorpus &text(AyahRef verse, std::string text);
    // Leaves the verse end out of the common boundary keys.
    SmallCorpus &notCommon(AyahRef after);
    SmallCorpus &riwayaCode(std::string code);

    int verseCount() const;
    // The generation payload: {"common": ..., "riwaya": ...}.
    Json payload() const;
    // Its parts, for tests that build the engine's records directly.
    Json riwayaDocument() const;
    Json commonBoundaryKeys() const;
    Json semanticObject() const;

private:
    std::vector<AyahRef> refs() const;

    std::vector<std::vector<std::int64_t>> m_surahs;
    int m_firstSurah;
    std::string m_code = "hafs";
    std::optional<std::string> m_defaultStatus;
    std::map<AyahRef, Decision> m_decisions;
    std::map<AyahRef, std::vector<Link>> m_links;
    std::map<AyahRef, std::int64_t> m_coverage;
    std::map<AyahRef, std::string> m_texts;
    std::set<AyahRef> m_notCommon;
};

// The common-data document around the given keys and semantic object, with
// the catalog, surah and page counts the reader insists on.
Json commonDocument(const Json &commonBoundaryKeys, const Json &semantic, const std::string &firstCode = "hafs");
Json catalogEntry(int id, const std::string &code, bool hasFullText = true);

} // namespace nivora::test
