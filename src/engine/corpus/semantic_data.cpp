/*
 * Turns the JSON object of semantic tables into hash maps, and writes links and decisions back out
 * as JSON. SemanticData::fromJson walks the tables and wraps each row in a short-lived RowReader
 * that checks its shape and cell types; links and decisions are filed under the key of the verse
 * before the boundary. A bad cell aborts the whole load with an exception, so no half-filled
 * object gets out. The lookups afterwards treat an absent key as a normal case.
 */
#include "engine/corpus/semantic_data.h"

#include "engine/errors.h"
#include "engine/json_real.h"

namespace nivora {

namespace {

// Reads the cells of one row of a semantic table. The member path of a cell
// ("semantic.links[3][10]") is only built when a cell is of the wrong type.
class RowReader {
public:
    // The size check here is what lets the accessors index cells without bounds checks, so
    // minimumSize must exceed the highest cell a reader asks for. The row is held by reference and
    // has to outlive the reader.
    RowReader(const Json &row, std::string_view table, std::size_t rowIndex, std::size_t minimumSize)
        : m_row(row), m_table(table), m_rowIndex(rowIndex)
    {
        if (!row.is_array())
            fail(std::nullopt, "an array");
        if (row.size() < minimumSize)
            throw JsonTypeError("Expected at least " + std::to_string(minimumSize) + " elements in "
                                + path(std::nullopt));
    }

    const Json &cell(std::size_t i) const { return m_row[i]; }

    std::int64_t integer(std::size_t i) const
    {
        if (!m_row[i].is_number())
            fail(i, "a number");
        return json::toInt(m_row[i], path(i));
    }

    double real(std::size_t i) const
    {
        if (!m_row[i].is_number())
            fail(i, "a number");
        return m_row[i].get<double>();
    }

    std::optional<std::int64_t> optionalInteger(std::size_t i) const
    {
        return m_row[i].is_null() ? std::nullopt : std::optional(integer(i));
    }

    const std::string &text(std::size_t i) const
    {
        if (!m_row[i].is_string())
            fail(i, "a string");
        // The reference points into the JSON document, so a caller that keeps the text must copy
        // it, as the row readers do by assignment.
        return m_row[i].get_ref<const std::string &>();
    }

    std::optional<std::string> optionalText(std::size_t i) const
    {
        return m_row[i].is_null() ? std::nullopt : std::optional(text(i));
    }

    bool boolean(std::size_t i) const
    {
        if (!m_row[i].is_boolean())
            fail(i, "a boolean");
        return m_row[i].get<bool>();
    }

    AyahRef ref(std::size_t surahCell) const
    {
        // Takes two neighbouring cells, surah then ayah: ref(2) reads cells 2 and 3.
        return {static_cast<int>(integer(surahCell)), static_cast<int>(integer(surahCell + 1))};
    }

private:
    std::string path(std::optional<std::size_t> cell) const
    {
        std::string text = "semantic." + std::string(m_table) + "[" + std::to_string(m_rowIndex) + "]";
        if (cell)
            text += "[" + std::to_string(*cell) + "]";
        return text;
    }

    [[noreturn]] void fail(std::optional<std::size_t> cell, std::string_view expected) const
    {
        const Json &value = cell ? m_row[*cell] : m_row;
        throw JsonTypeError("Expected " + std::string(expected) + " for " + path(cell) + ", found "
                            + json::describeType(value));
    }

    const Json &m_row;
    std::string_view m_table;
    std::size_t m_rowIndex;
};

// The text form of a count-row key cell: a string as it stands, a number as
// JSON writes it (so integers give "2" and "255").
std::string keyPart(const Json &value)
{
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Joins the first two cells with a colon, so a row [2, 255, 7] gives the key "2:255" with count 7.
// coverageCount can find an entry only when this text equals AyahRef::key(). A repeated key keeps
// the last count.
std::unordered_map<std::string, std::int64_t> readCountTable(const Json &semantic, std::string_view table)
{
    const Json &rows = json::requireArray(semantic, table);
    std::unordered_map<std::string, std::int64_t> counts;
    counts.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        RowReader row(rows[i], table, i, 3);
        const std::int64_t count = row.integer(2);
        counts.insert_or_assign(keyPart(row.cell(0)) + ":" + keyPart(row.cell(1)), count);
    }
    return counts;
}

// Cells 0 to 12 are read, which is why fromJson asks for 13. Label and summary may be null; the
// other cells must hold their type.
BoundaryLink readLinkRow(const RowReader &row)
{
    BoundaryLink link;
    link.after = row.ref(0);
    link.next = row.ref(2);
    link.relationKind = row.text(4);
    link.tier = row.text(5);
    link.source = row.text(6);
    link.reasonCode = row.text(7);
    link.label = row.optionalText(8);
    link.summary = row.optionalText(9);
    link.blocksBoundary = row.boolean(10);
    link.semanticPenalty = row.real(11);
    link.topicPenalty = row.real(12);
    return link;
}

BoundaryDecisionRecord readDecisionRow(const RowReader &row)
{
    BoundaryDecisionRecord record;
    record.after = row.ref(0);
    record.next = row.ref(2);
    const std::optional<std::string> status = row.optionalText(4);
    // A null status means acceptable, while a present one goes through the wire-name conversion.
    record.boundaryStatus = status ? boundaryDecisionStatusFromWireName(*status) : BoundaryDecisionStatus::acceptable;
    record.topicBlockId = row.optionalInteger(5);
    record.decisionReason = row.text(6);
    record.confidence = row.real(7);
    record.lexicalSimilarity = row.real(8);
    // Null becomes an empty string here, so toJson writes an empty string and not null for this
    // field.
    record.sharedTerms = row.optionalText(9).value_or(std::string());
    record.strongestRelationTier = row.optionalText(10);
    record.strongestRelationKind = row.optionalText(11);
    return record;
}

Json optionalToJson(const std::optional<std::string> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

Json BoundaryLink::toJson() const
{
    Json object = Json::object();
    object["after"] = after.toJson();
    object["next"] = next.toJson();
    object["relation_kind"] = relationKind;
    object["tier"] = tier;
    object["source"] = source;
    object["reason_code"] = reasonCode;
    object["label"] = optionalToJson(label);
    object["summary"] = optionalToJson(summary);
    object["blocks_boundary"] = blocksBoundary;
    object["semantic_penalty"] = roundToSixDecimals(semanticPenalty);
    object["topic_penalty"] = roundToSixDecimals(topicPenalty);
    return object;
}

Json BoundaryDecisionRecord::toJson() const
{
    Json object = Json::object();
    object["after"] = after.toJson();
    object["next"] = next.toJson();
    object["boundary_status"] = toWireName(boundaryStatus);
    object["topic_block_id"] = topicBlockId ? Json(*topicBlockId) : Json(nullptr);
    object["decision_reason"] = decisionReason;
    object["confidence"] = roundToSixDecimals(confidence);
    object["lexical_similarity"] = roundToSixDecimals(lexicalSimilarity);
    object["shared_terms"] = sharedTerms;
    object["strongest_relation_tier"] = optionalToJson(strongestRelationTier);
    object["strongest_relation_kind"] = optionalToJson(strongestRelationKind);
    return object;
}

SemanticData SemanticData::fromJson(const Json &object)
{
    SemanticData data;

    const Json &linkRows = json::requireArray(object, "links");
    for (std::size_t i = 0; i < linkRows.size(); ++i) {
        BoundaryLink link = readLinkRow(RowReader(linkRows[i], "links", i, 13));
        // Links of one verse are appended, so row order is kept. The key is built before the link
        // is moved into the vector.
        data.m_links[link.after.key()].push_back(std::move(link));
    }

    const Json &decisionRows = json::requireArray(object, "decisions");
    data.m_decisions.reserve(decisionRows.size());
    for (std::size_t i = 0; i < decisionRows.size(); ++i) {
        BoundaryDecisionRecord record = readDecisionRow(RowReader(decisionRows[i], "decisions", i, 12));
        // Unlike links, one decision is kept per verse, and a later row replaces an earlier one.
        // std::move only casts here, so the key is still read from an intact record.
        data.m_decisions.insert_or_assign(record.after.key(), std::move(record));
    }

    // The three tables besides coverage are checked and not used.
    for (std::string_view table : {"sentence", "construction", "relation"})
        readCountTable(object, table);
    data.m_coverage = readCountTable(object, "coverage");
    return data;
}

// The pointer refers to the entry inside the map and stays valid only as long as this object keeps
// it; null means no decision is recorded.
const BoundaryDecisionRecord *SemanticData::boundaryDecisionFor(const AyahRef &ref) const
{
    auto it = m_decisions.find(ref.key());
    return it == m_decisions.end() ? nullptr : &it->second;
}

const std::vector<BoundaryLink> &SemanticData::boundaryLinksFor(const AyahRef &ref) const
{
    // A static empty vector gives the missing case something to refer to that outlives the call.
    static const std::vector<BoundaryLink> kNoLinks;
    auto it = m_links.find(ref.key());
    return it == m_links.end() ? kNoLinks : it->second;
}

std::int64_t SemanticData::coverageCount(const AyahRef &ref) const
{
    auto it = m_coverage.find(ref.key());
    // An unknown verse counts as zero, so callers cannot tell it from a recorded count of 0.
    return it == m_coverage.end() ? 0 : it->second;
}

} // namespace nivora
