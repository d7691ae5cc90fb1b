/*
 * Turns version text into a comparable value and back. parse() matches one anchored pattern, then
 * converts the three numbers and splits the pre-release part into identifiers; toString() joins
 * the same parts again. compareTo() looks at the numbers first and the pre-release identifiers
 * second, and the equality and ordering operators rest on it. The build part is kept for the text
 * form, so two versions that differ only there compare equal and hash alike although their texts
 * differ.
 */
#include "data/updates/semantic_version.h"

#include <QHashFunctions>
#include <QRegularExpression>

#include "data/updates/update_manifest_exception.h"

namespace nivora {

namespace {

// Compiled once, on first use. The groups keep leading zeros out of the three numbers but not out
// of the pre-release part, which parse() checks itself.
const QRegularExpression &versionPattern()
{
    // anchoredPattern: a plain "$" would also accept a trailing line feed.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((?<major>0|[1-9]\d*)\.(?<minor>0|[1-9]\d*)\.(?<patch>0|[1-9]\d*))"
                       R"((?:-(?<pre>[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?)"
                       R"((?:\+(?<build>[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?)")));
    return pattern;
}

// ASCII digits only; an empty identifier does not count as numeric.
bool isNumericIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return false;
    for (QChar c : identifier) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Numeric identifiers carry no leading zeros, so the longer one is the larger
// and equal lengths compare digit by digit; this holds beyond 64 bits.
int compareNumericIdentifiers(const QString &a, const QString &b)
{
    // "9" is shorter than "10" and so ranks below it, although a plain text comparison would put
    // it above.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = QString::compare(a, b, Qt::CaseSensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int compareNumbers(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

[[noreturn]] void invalid(const QString &message)
{
    throw UpdateManifestException(UpdateManifestErrorCode::invalidField, message);
}

} // namespace

SemanticVersion SemanticVersion::parse(const QString &text)
{
    const QRegularExpressionMatch match = versionPattern().match(text);
    if (!match.hasMatch())
        invalid(QStringLiteral("Invalid semantic version: ") + text);

    SemanticVersion version;
    bool majorOk = false, minorOk = false, patchOk = false;
    // The pattern sets no limit on the digits, so the conversion does: 9223372036854775808 matches
    // but is one too large for qint64 and clears its flag.
    version.m_major = match.captured(u"major").toLongLong(&majorOk);
    version.m_minor = match.captured(u"minor").toLongLong(&minorOk);
    version.m_patch = match.captured(u"patch").toLongLong(&patchOk);
    if (!majorOk || !minorOk || !patchOk)
        invalid(QStringLiteral("Invalid semantic version: ") + text);

    if (match.hasCaptured(u"pre")) {
        version.m_prerelease = match.captured(u"pre").split(u'.');
        for (const QString &identifier : std::as_const(version.m_prerelease)) {
            // "0" and "0a" pass; "01" is refused, since compareNumericIdentifiers() takes the
            // longer number for the larger one.
            if (identifier.size() > 1 && identifier.front() == u'0' && isNumericIdentifier(identifier))
                invalid(QStringLiteral("Numeric prerelease identifiers may not contain leading zeroes."));
        }
    }
    if (match.hasCaptured(u"build"))
        version.m_build = match.captured(u"build");
    return version;
}

QString SemanticVersion::toString() const
{
    QString text = QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor).arg(m_patch);
    if (!m_prerelease.isEmpty())
        text += u'-' + m_prerelease.join(u'.');
    if (m_build)
        text += u'+' + *m_build;
    return text;
}

int SemanticVersion::compareTo(const SemanticVersion &other) const
{
    if (int order = compareNumbers(m_major, other.m_major))
        return order;
    if (int order = compareNumbers(m_minor, other.m_minor))
        return order;
    if (int order = compareNumbers(m_patch, other.m_patch))
        return order;

    // A release ranks above every pre-release of the same three numbers.
    if (m_prerelease.isEmpty() || other.m_prerelease.isEmpty()) {
        if (m_prerelease.isEmpty() == other.m_prerelease.isEmpty())
            return 0;
        return m_prerelease.isEmpty() ? 1 : -1;
    }

    // The first differing identifier decides. A numeric one ranks below a textual one, so
    // "1.0.0-alpha.1" comes before "1.0.0-alpha.beta".
    const qsizetype shared = std::min(m_prerelease.size(), other.m_prerelease.size());
    for (qsizetype i = 0; i < shared; ++i) {
        const QString &mine = m_prerelease.at(i);
        const QString &theirs = other.m_prerelease.at(i);
        const bool mineNumeric = isNumericIdentifier(mine);
        const bool theirsNumeric = isNumericIdentifier(theirs);
        int order = 0;
        if (mineNumeric && theirsNumeric)
            order = compareNumericIdentifiers(mine, theirs);
        else if (mineNumeric)
            order = -1;
        else if (theirsNumeric)
            order = 1;
        else
            order = QString::compare(mine, theirs, Qt::CaseSensitive); // code units
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    // The shared identifiers are all equal here, so the longer list wins: "1.0.0-alpha" is below
    // "1.0.0-alpha.1".
    return compareNumbers(m_prerelease.size(), other.m_prerelease.size());
}

size_t qHash(const SemanticVersion &version, size_t seed) noexcept
{
    const QStringList &prerelease = version.prerelease();
    // Equal versions must give equal hashes, so a field may enter here only if compareTo() looks
    // at it too.
    return qHashRange(prerelease.begin(), prerelease.end(),
                      qHashMulti(seed, version.major(), version.minor(), version.patch()));
}

} // namespace nivora
