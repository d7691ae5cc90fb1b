#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>

#include "domain/saved_plan.h"
#include "engine/json_access.h"

namespace nivora::test {

std::string readFile(const QString &path);
void writeFile(const QString &path, std::string_view content);
// The file's lines without their line feeds.
std::vector<std::string> fileLines(const QString &path);

// A plan document with one level per entry, each of `count` sections.
Json planDocument(const std::vector<std::pair<std::string, int>> &levels);
SavedPlan savedPlan(const std::string &id, std::string_view createdAt,
                    const std::vector<std::pair<std::string, int>> &levels = {{"juz", 2}});

} // namespace nivora::test
