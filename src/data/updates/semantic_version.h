#pragma once

#include <compare>
#include <cstddef>
#include <optional>

#include <QString>
#include <QStringList>

namespace nivora {

// A Semantic Versioning 2.0.0 version. Its text form names storage
// directories and URL paths, so parse() followed by toString() gives back the
// text exactly.
class SemanticVersion {
public:
    // Parses the whole text (not trimmed). Fails with UpdateManifestException
    // (invalidField) "Invalid semantic version: <text>" or, for a numeric
    // pre-release identifier with a leading zero, "Numeric prerelease
    // identifiers may not contain leading zeroes.". Numbers beyond the signed
    // 64-bit range are rejected as invalid.
    static SemanticVersion parse(const QString &text);

    qint64 major() const noexcept { return m_major; }
    qint64 minor() const noexcept { return m_minor; }
    qint64 patch() const noexcept { return m_patch; }
    const QStringList &prerelease() const noexcept { return m_prerelease; }
    const std::optional<QString> &build() const noexcept { return m_build; }

    QString toString() const;

    // Precedence: negative, zero or positive. The build part never counts.
    int compareTo(const SemanticVersion &other) const;

    bool operator==(const SemanticVersion &other) const { return compareTo(other) == 0; }
    std::strong_ordering operator<=>(const SemanticVersion &other) const { return compareTo(other) <=> 0; }

private:
    SemanticVersion() = default;

    qint64 m_major = 0;
    qint64 m_minor = 0;
    qint64 m_patch = 0;
    QStringList m_prerelease;
    std::optional<QString> m_build;
};

// Agrees with ==: the build part is left out.
size_t qHash(const SemanticVersion &version, size_t seed = 0) noexcept;

} // namespace nivora

template<>
struct std::hash<nivora::SemanticVersion> {
    size_t operator()(const nivora::SemanticVersion &version) const noexcept { return nivora::qHash(version); }
};
