/*
 * Fixtures for the store tests come from here: raw files read and written as bytes, and plans
 * built from nothing but level names and section counts. The file helpers throw std::runtime_error
 * with the path, so a test stops at the failed access. savedPlan wraps the JSON that planDocument
 * builds in a SavedPlan.
 */
#include "store_test_support.h"

#include <stdexcept>

#include <QFile>

#include "engine/utc_time.h"

namespace nivora::test {

std::string readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll().toStdString();
}

void writeFile(const QString &path, std::string_view content)
{
    QFile file(path);
    // Truncation drops any longer old content, and a short write counts as a failure just like a
    // failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size()))
        throw std::runtime_error("cannot write " + path.toStdString());
}

std::vector<std::string> fileLines(const QString &path)
{
    const std::string content = readFile(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        // A final line feed adds no empty line: "a\nb\n" gives "a" and "b", while "a\n\nb" keeps
        // the empty one between. An empty file gives no lines.
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Section i runs from ayah 1 to 3 of surah i, so the sections of a level never overlap. A count of
// 0 gives an empty array.
Json planDocument(const std::vector<std::pair<std::string, int>> &levels)
{
    Json document = Json::parse(R"({"schema_version": 10, "riwaya": {"id": 1, "code": "hafs"}, "settings": {}})");
    Json levelObject = Json::object();
    for (const auto &[name, count] : levels) {
        Json sections = Json::array();
        for (int i = 1; i <= count; ++i) {
            sections.push_back({{"level", name},
                                {"index", i},
                                {"start", {{"surah", i}, {"ayah", 1}}},
                                {"end", {{"surah", i}, {"ayah", 3}}},
                                {"end_boundary_score", {{"after", {{"surah", i}, {"ayah", 3}}}, {"penalties", {{"@weak", 0.5}}}}}});
        }
        levelObject[name] = std::move(sections);
    }
    document["levels"] = std::move(levelObject);
    return document;
}

SavedPlan savedPlan(const std::string &id, std::string_view createdAt,
                    const std::vector<std::pair<std::string, int>> &levels)
{
    return SavedPlan({
        .id = id,
        .name = "خطة " + id,
        .type = PlanType::nivora,
        .riwayaCode = "hafs",
        .days = 30,
        .sessionsPerDay = 1,
        .createdAt = parseUtcTime(createdAt).value(),
        .settings = Json::object(),
        .plan = planDocument(levels),
        .levelCounts = {},
        .levelLabels = {},
        .progress = {},
    });
}

} // namespace nivora::test
