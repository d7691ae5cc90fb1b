/*
 * Works out the position buttons of a page header from a unit's index and the unit count, by
 * arithmetic alone. readerPositionChoices is the way in: it turns an empty count away, clamps the
 * index and picks one of three builders, for regular divisions, for plans with nested levels and
 * for plans of days and sessions. The builders number groups from 1 and give each button a base
 * and a step, from which targetFor gets back to a unit index. Group sizes are cut to the units
 * that remain, so a short last group offers nothing past the end.
 */
#include "ui/reader/reader_position.h"

#include <algorithm>

#include "services/reader/reader_modes_info.h"

namespace nivora {

namespace {

// Counts the groups of b that hold a items, a partial last one included: 40 units in groups of 16
// give (40 + 15) / 16 = 3. b must be above 0; the callers pass 16, a part count already tested to
// be above 0, or a session count of at least 1.
int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// Keeps references, not copies, so a writer must not outlive the strings and numerals it was made
// from; readerPositionChoices holds it on the stack for one call. The methods that take a value
// join words and plain digits first and pass the finished text through the numerals last, so the
// builders never convert digits themselves.
class ChoiceWriter {
public:
    ChoiceWriter(const AppStrings &strings, const AppNumerals &numerals) : m_strings(strings), m_numerals(numerals) {}

    // key value
    QString unit(const QString &key, int value) const { return m_numerals.format(m_strings.unit(key, value)); }
    // For a value that is text already, such as the surah's name in unitLabel.
    QString unit(const QString &key, const QString &value) const
    {
        return m_numerals.format(m_strings.unit(key, value));
    }
    // key x of y
    QString xOfY(const QString &key, int x, int y) const { return namedXOfY(m_strings.t(key), x, y); }
    // name x, name x of y: a plan's own level names
    QString named(const QString &name, int x) const
    {
        return m_numerals.format(name + QLatin1Char(' ') + QString::number(x));
    }
    // Takes a name that is ready to show, while xOfY looks up its key first and then ends here.
    // The order of name, x, "of" and y is the same in every language; only the word between the
    // numbers is translated.
    QString namedXOfY(const QString &name, int x, int y) const
    {
        return m_numerals.format(name + QLatin1Char(' ') + QString::number(x) + QLatin1Char(' ')
                                 + m_strings.t(QStringLiteral("of")) + QLatin1Char(' ') + QString::number(y));
    }
    QString t(const QString &key) const { return m_strings.t(key); }

    static ReaderPositionChoice number(QString objectName, QString label, QString pickerLabel, int current,
                                       int maximum, int base, int step)
    {
        ReaderPositionChoice choice;
        choice.objectName = std::move(objectName);
        choice.label = std::move(label);
        choice.pickerLabel = std::move(pickerLabel);
        // Raised to at least 1 before the clamp below, because std::clamp needs a lower bound that
        // is not above the upper one. A current value of 12 with a maximum of 10 then becomes 10.
        choice.maximum = std::max(1, maximum);
        choice.current = std::clamp(current, 1, choice.maximum);
        choice.base = base;
        choice.step = step;
        return choice;
    }

private:
    const AppStrings &m_strings;
    const AppNumerals &m_numerals;
};

// 2, 4 or 8 parts to a hizb for the hizb's parts; 0 otherwise.
int partsPerHizb(ReaderGranularity granularity)
{
    switch (granularity) {
    case ReaderGranularity::halfHizb:
        return 2;
    case ReaderGranularity::quarterHizb:
        return 4;
    case ReaderGranularity::eighthHizb:
        return 8;
    // The 0 serves the caller twice: it says that the granularity is no part of a hizb, and it
    // keeps such a granularity away from the divisions by the part count.
    default:
        return 0;
    }
}

// Tests the special cases before the general ones, and the order matters: maqra in tattawiMaqari
// mode gets two buttons and would otherwise be caught by the plain maqra test further down. Where
// there is one button, base 0 and step 1 make choice c lead to unit c − 1.
std::vector<ReaderPositionChoice> regularChoices(const ReaderPositionInput &in, const ChoiceWriter &w)
{
    const int i = in.index;
    const int n = in.count;
    if (in.mode == ReaderDisplayMode::mushafPages) {
        // Label and current value come from the unit's first mushaf page, not from its index,
        // while a choice p still leads to index p − 1.
        ReaderPositionChoice page = ChoiceWriter::number(QStringLiteral("reader-position-page"),
                                                         w.unit(QStringLiteral("page"), in.startPage),
                                                         w.t(QStringLiteral("page")), in.startPage, n, 0, 1);
        page.picker = ReaderPickerKind::pageNumber;
        return {page};
    }
    if (in.mode == ReaderDisplayMode::surah) {
        ReaderPositionChoice surah =
            ChoiceWriter::number(QStringLiteral("reader-position-surah"), w.unit(QStringLiteral("surahNamed"), in.unitLabel),
                                 w.t(QStringLiteral("surah")), i + 1, n, 0, 1);
        surah.picker = ReaderPickerKind::surah;
        return {surah};
    }
    if (in.mode == ReaderDisplayMode::tattawiMaqari && in.granularity == ReaderGranularity::maqra) {
        // With 40 units, index 35 gives juz 35 / 16 + 1 = 3 and maqra 35 % 16 + 1 = 4, of min(16,
        // 40 − 32) = 8 in that short last juz. The first button steps by 16, so it lands on a
        // juz's first maqra; the second starts from base 32.
        const int juz = i / 16 + 1;
        const int maqra = i % 16 + 1;
        const int maqariInJuz = std::min(16, n - 16 * (juz - 1));
        return {
            ChoiceWriter::number(QStringLiteral("reader-position-primary"), w.unit(QStringLiteral("juz"), juz),
                                 w.t(QStringLiteral("juz")), juz, ceilDiv(n, 16), 0, 16),
            ChoiceWriter::number(QStringLiteral("reader-position-secondary"),
                                 w.xOfY(QStringLiteral("maqra"), maqra, maqariInJuz), w.t(QStringLiteral("maqra")),
                                 maqra, maqariInJuz, 16 * (juz - 1), 1),
        };
    }
    if (in.granularity == ReaderGranularity::ruku || in.granularity == ReaderGranularity::maqra) {
        const QString key = granularityLabelKey(in.granularity);
        return {ChoiceWriter::number(QStringLiteral("reader-position-division"), w.unit(key, i + 1), w.t(key), i + 1,
                                     n, 0, 1)};
    }
    // With quarters r is 4, so index 9 is hizb 3, part 2. The part button has base 8, and choosing
    // part 4 leads to 8 + 3 = 11; the hizb button steps by 4 and always lands on a hizb's first
    // part.
    if (const int r = partsPerHizb(in.granularity); r > 0) {
        const QString key = granularityLabelKey(in.granularity);
        const int hizb = i / r + 1;
        const int part = i % r + 1;
        const int partsInHizb = std::min(r, n - r * (hizb - 1));
        return {
            ChoiceWriter::number(QStringLiteral("reader-position-primary"), w.unit(QStringLiteral("hizb"), hizb),
                                 w.t(QStringLiteral("hizb")), hizb, ceilDiv(n, r), 0, r),
            ChoiceWriter::number(QStringLiteral("reader-position-secondary"), w.xOfY(key, part, partsInHizb),
                                 w.t(key), part, partsInHizb, r * (hizb - 1), 1),
        };
    }
    // Anything but juz that gets this far is labelled and counted as hizb.
    const QString key = in.granularity == ReaderGranularity::juz ? QStringLiteral("juz") : QStringLiteral("hizb");
    return {ChoiceWriter::number(QStringLiteral("reader-position-primary"), w.unit(key, i + 1), w.t(key), i + 1, n,
                                 0, 1)};
}

// Reads the index as a number with mixed bases, one digit per level, and makes one button for each
// level down to the one shown. Counts 3, 4, 5 with 60 units put index 27 at section 2 of the first
// level, 2 of the second and 3 of the third, since 27 = 1 × 20 + 1 × 5 + 2.
std::vector<ReaderPositionChoice> nivoraPlanChoices(const ReaderPositionInput &in, const ReaderPositionPlan &plan,
                                                    const AppStrings &strings, const ChoiceWriter &w)
{
    const int i = in.index;
    const int n = in.count;
    const int level = std::max(0, plan.level);
    // The size is tested first, so the iterator range in all_of stays inside the vector. Counts of
    // at least 1 also keep every span and block above 0, which the divisions in the loop rely on.
    const bool regular = static_cast<int>(plan.levelCounts.size()) >= level + 1
                         && std::all_of(plan.levelCounts.begin(), plan.levelCounts.begin() + level + 1,
                                        [](int count) { return count >= 1; });
    if (!regular) {
        return {ChoiceWriter::number(QStringLiteral("reader-position-plan-level-0"),
                                     w.unit(QStringLiteral("sectionName"), i + 1), w.t(QStringLiteral("sectionName")),
                                     i + 1, n, 0, 1)};
    }
    const std::vector<int> c(plan.levelCounts.begin(), plan.levelCounts.begin() + level + 1);
    std::vector<ReaderPositionChoice> choices;
    for (int k = 0; k <= level; ++k) {
        // 64-bit products: the counts of deep plans multiply quickly.
        qint64 span = 1;
        // The span is the number of shown units under one section of level k, the product of the
        // counts below it. For the deepest level the loop does not run and the span stays 1.
        for (int j = k + 1; j <= level; ++j)
            span *= c[static_cast<std::size_t>(j)];
        const qint64 block = c[static_cast<std::size_t>(k)] * span;
        // The first unit of the parent section that holds i. In the 3, 4, 5 example level 1 has a
        // block of 20, so index 27 gives base 20.
        const qint64 base = (i / block) * block;
        // Sections of this level that the remaining units still fill, rounded up. With 47 units
        // and index 45, level 1 has base 40 and span 5, so (47 − 40 + 4) / 5 = 2 sections are
        // offered instead of 4.
        const qint64 fits = (n - base + span - 1) / span;
        const int maximum = static_cast<int>(std::max<qint64>(1, std::min<qint64>(c[static_cast<std::size_t>(k)], fits)));
        const int position = static_cast<int>(std::min<qint64>(maximum, (i - base) / span + 1));
        const QString name = planLevelLabel(strings, PlanType::nivora, plan.levelLabels, k);
        const QString label = k == 0 ? w.named(name, position) : w.namedXOfY(name, position, maximum);
        choices.push_back(ChoiceWriter::number(QStringLiteral("reader-position-plan-level-") + QString::number(k),
                                               label, name, position, maximum, static_cast<int>(base),
                                               static_cast<int>(span)));
    }
    return choices;
}

// Serves prayer plans and khatmas alike, which differ here only in their words: night and rakah,
// or day and reading. The first level counts days, and every deeper level is treated as sessions.
std::vector<ReaderPositionChoice> sessionPlanChoices(const ReaderPositionInput &in, const ReaderPositionPlan &plan,
                                                     const ChoiceWriter &w)
{
    const int i = in.index;
    const int n = in.count;
    const bool prayer = plan.type == PlanType::prayer;
    const QString dayKey = prayer ? QStringLiteral("night") : QStringLiteral("day");
    const QString sessionKey = prayer ? QStringLiteral("rakah") : QStringLiteral("reading");
    if (plan.level <= 0) {
        return {ChoiceWriter::number(QStringLiteral("reader-position-plan-day"), w.unit(dayKey, i + 1), w.t(dayKey),
                                     i + 1, n, 0, 1)};
    }
    const int s = plan.sessionsPerDay;
    if (s < 1) {
        // Sessions that cannot be grouped into days: count them.
        return {ChoiceWriter::number(QStringLiteral("reader-position-plan-session"), w.unit(sessionKey, i + 1),
                                     w.t(sessionKey), i + 1, n, 0, 1)};
    }
    // With 5 sessions a day and 48 units, index 47 is day 10, session 3, of min(5, 48 − 45) = 3 on
    // that short last day. The day button steps by 5 to a day's first session; the session button
    // counts from base 45.
    const int day = i / s + 1;
    const int session = i % s + 1;
    const int sessionsToday = std::min(s, n - s * (day - 1));
    return {
        ChoiceWriter::number(QStringLiteral("reader-position-plan-day"), w.unit(dayKey, day), w.t(dayKey), day,
                             std::min(plan.days, ceilDiv(n, s)), 0, s),
        ChoiceWriter::number(QStringLiteral("reader-position-plan-session"), w.xOfY(sessionKey, session, sessionsToday),
                             w.t(sessionKey), session, sessionsToday, s * (day - 1), 1),
    };
}

} // namespace

QString planLevelLabel(const AppStrings &strings, PlanType type, const std::vector<QString> &levelLabels,
                       int levelIndex)
{
    switch (type) {
    case PlanType::nivora:
        // A stored label that is blank counts as none, but one with text is returned as it stands,
        // outer spaces included. The index is checked on both sides, so a level without a label
        // falls through to the general word.
        if (levelIndex >= 0 && levelIndex < static_cast<int>(levelLabels.size())
            && !levelLabels[static_cast<std::size_t>(levelIndex)].trimmed().isEmpty())
            return levelLabels[static_cast<std::size_t>(levelIndex)];
        return strings.t(QStringLiteral("sectionName"));
    case PlanType::prayer:
        if (levelIndex == 0)
            return strings.t(QStringLiteral("night"));
        if (levelIndex == 1)
            return strings.t(QStringLiteral("rakah"));
        return strings.t(QStringLiteral("sectionName"));
    case PlanType::khatma:
        break;
    }
    if (levelIndex == 0)
        return strings.t(QStringLiteral("day"));
    if (levelIndex == 1)
        return strings.t(QStringLiteral("reading"));
    return strings.t(QStringLiteral("sectionName"));
}

std::vector<ReaderPositionChoice> readerPositionChoices(const ReaderPositionInput &input, const AppStrings &strings,
                                                       const AppNumerals &numerals)
{
    // No units means no buttons. Returning here also keeps the upper bound of the clamp below from
    // falling under 0.
    if (input.count < 1)
        return {};
    ReaderPositionInput in = input;
    // The builders divide and take remainders on the index without checking it, so it is brought
    // into 0 .. count − 1 in a copy first.
    in.index = std::clamp(in.index, 0, in.count - 1);
    const ChoiceWriter writer(strings, numerals);
    if (!in.plan)
        return regularChoices(in, writer);
    if (in.plan->type == PlanType::nivora)
        return nivoraPlanChoices(in, *in.plan, strings, writer);
    return sessionPlanChoices(in, *in.plan, writer);
}

} // namespace nivora
