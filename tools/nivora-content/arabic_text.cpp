/*
 * Splits vowelled Arabic verse text into tokens, counts its letters and words, and reduces words
 * to simpler spellings for comparison. Text is decoded from UTF-8 to code points before letters
 * are examined, and malformed input ends in a FormatError. Word counting groups each letter with
 * its marks and takes off a conjunction, a preposition and a pronoun suffix in that order, adding
 * one for each; it depends on the vowel marks, so unvowelled text yields fewer matches. The
 * reduction to a lexical term works on bare letters and word length instead. The functions keep no
 * state between calls.
 */
#include "arabic_text.h"

#include <algorithm>
#include <array>

#include "engine/errors.h"

namespace nivora::content {

namespace {

// The final dotless yeh of the Madinan and Maghribi texts.
constexpr char32_t kYehBarree = U'\u06D2';

constexpr char32_t kHamza = U'\u0621';
constexpr char32_t kAlefMadda = U'\u0622';
constexpr char32_t kAlefHamzaAbove = U'\u0623';
constexpr char32_t kWawHamza = U'\u0624';
constexpr char32_t kAlefHamzaBelow = U'\u0625';
constexpr char32_t kYehHamza = U'\u0626';
constexpr char32_t kAlef = U'\u0627';
constexpr char32_t kBeh = U'\u0628';
constexpr char32_t kTehMarbuta = U'\u0629';
constexpr char32_t kFeh = U'\u0641';
constexpr char32_t kKaf = U'\u0643';
constexpr char32_t kLam = U'\u0644';
constexpr char32_t kMeem = U'\u0645';
constexpr char32_t kNoon = U'\u0646';
constexpr char32_t kHeh = U'\u0647';
constexpr char32_t kWaw = U'\u0648';
constexpr char32_t kAlefMaksura = U'\u0649';
constexpr char32_t kYeh = U'\u064A';
constexpr char32_t kAlefWasla = U'\u0671';
constexpr char32_t kTatweel = U'\u0640';

constexpr char32_t kFathatan = U'\u064B';
constexpr char32_t kDammatan = U'\u064C';
constexpr char32_t kKasratan = U'\u064D';
constexpr char32_t kFatha = U'\u064E';
constexpr char32_t kDamma = U'\u064F';
constexpr char32_t kKasra = U'\u0650';
constexpr char32_t kShadda = U'\u0651';
constexpr char32_t kSukun = U'\u0652';
// The open tanween (followed by assimilation or concealment) in its standard
// code points and in those of the Complex's font, which its texts use; and
// the sukun of the Uthmani text, the small dotless head of khah.
constexpr char32_t kOpenFathatan = U'\u08F0';
constexpr char32_t kOpenDammatan = U'\u08F1';
constexpr char32_t kOpenKasratan = U'\u08F2';
// These three lie inside the U+064B to U+065F range of isQuranicMark, whereas the standard open
// forms need a range of their own there.
constexpr char32_t kComplexOpenFathatan = U'\u0657';
constexpr char32_t kComplexOpenDammatan = U'\u065E';
constexpr char32_t kComplexOpenKasratan = U'\u0656';
constexpr char32_t kQuranicSukun = U'\u06E1';

// One written letter with the marks that follow it.
struct Cluster {
    char32_t letter = 0;
    // Everything that follows the letter up to the next one, in text order. Digits or punctuation
    // end up here too, since only letters start a new cluster.
    std::u32string marks;

    // A search by membership, so it does not matter whether a shadda is stored before or after the
    // vowel.
    bool has(char32_t mark) const { return marks.find(mark) != std::u32string::npos; }
    bool hasFatha() const { return has(kFatha); }
    bool hasDamma() const { return has(kDamma); }
    bool hasKasra() const { return has(kKasra); }
    bool hasSukun() const { return has(kSukun) || has(kQuranicSukun); }
    bool hasTanween() const
    {
        return has(kFathatan) || has(kDammatan) || has(kKasratan) || has(kOpenFathatan) || has(kOpenDammatan)
            || has(kOpenKasratan) || has(kComplexOpenFathatan) || has(kComplexOpenDammatan)
            || has(kComplexOpenKasratan);
    }
    // Shadda and sukun do not count as vowels, so a letter that carries only a shadda reports
    // false.
    bool hasVowel() const { return hasFatha() || hasDamma() || hasKasra() || hasTanween(); }
};

// Marks ahead of the first letter and every tatweel are dropped. A token without letters gives an
// empty list, which callers must handle before they index into it.
std::vector<Cluster> clustersOf(std::u32string_view word)
{
    std::vector<Cluster> clusters;
    for (char32_t c : word) {
        if (isArabicLetter(c))
            clusters.push_back({c, {}});
        else if (!clusters.empty() && c != kTatweel)
            clusters.back().marks += c;
    }
    return clusters;
}

// Letters only, with every alef form written as alef and alef maksura as
// yeh: the form in which the clitic rules compare words.
char32_t plainLetter(char32_t c)
{
    // Waw and yeh with hamza and teh marbuta stay as they are here, unlike in lexicalTerm, which
    // folds them as well.
    switch (c) {
    case kAlefWasla:
    case kAlefHamzaAbove:
    case kAlefHamzaBelow:
    case kAlefMadda:
        return kAlef;
    case kAlefMaksura:
        return kYeh;
    default:
        return c;
    }
}

// A start at or past the end gives an empty string.
std::u32string plainOf(const std::vector<Cluster> &clusters, std::size_t from)
{
    std::u32string plain;
    for (std::size_t i = from; i < clusters.size(); ++i)
        plain += plainLetter(clusters[i].letter);
    return plain;
}

bool startsWith(std::u32string_view text, std::u32string_view prefix)
{
    // substr() stops at the end of the text, so a text shorter than the prefix compares unequal
    // without a length check.
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::u32string_view text, std::u32string_view suffix)
{
    // The length check has to come first: the subtraction is unsigned and would wrap around for a
    // text shorter than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

template <std::size_t N>
bool isOneOf(std::u32string_view text, const std::array<std::u32string_view, N> &words)
{
    return std::find(words.begin(), words.end(), text) != words.end();
}

// Three-letter words whose first letter is waw or feh with fatha but belongs
// to the root, not to a conjunction.
constexpr std::array<std::u32string_view, 17> kRootInitialWords = {
    U"وعد", U"وجد", U"وقع", U"وضع", U"وسع", U"ولد", U"وهب", U"وصل", U"وزن", U"ولي", U"وراء",
    U"فعل", U"فتح", U"فرح", U"فرق", U"فصل", U"فسق",
};

// Particles that begin with lam and fatha but are not the emphatic lam.
constexpr std::array<std::u32string_view, 6> kLamParticles = {
    U"لعل", U"لكن", U"لدي", U"لدن", U"لما", U"لات",
};

// Words that end like a pronoun suffix but carry none.
constexpr std::array<std::u32string_view, 9> kNoSuffixWords = {
    U"انا", U"هنا", U"اله", U"ذلك", U"تلك", U"اولئك", U"كذلك", U"هنالك", U"ملك",
};

bool isHehOrKaf(const Cluster &cluster)
{
    return cluster.letter == kHeh || cluster.letter == kKaf;
}

// Whether the clusters from `stemStart` end with an attached pronoun that
// leaves a stem of at least one letter (two before -ka, -ki).
bool endsWithPronounSuffix(const std::vector<Cluster> &clusters, std::size_t stemStart)
{
    // The letters left once the prefixes are taken off. stemStart must not exceed the number of
    // clusters, or this unsigned difference wraps around.
    const std::size_t count = clusters.size() - stemStart;
    // Counts from the end, so at(0) is the last letter. It does no bounds check of its own; each
    // rule below calls stemKeeps first and relies on short-circuit evaluation to stay within the
    // list.
    const auto at = [&](std::size_t fromEnd) -> const Cluster & { return clusters[clusters.size() - 1 - fromEnd]; };
    // With five clusters and a stem starting at 1 the count is 4, so a suffix of three letters
    // with a stem of one just fits (4 >= 3 + 1), while with a stem starting at 2 it does not.
    const auto stemKeeps = [&](std::size_t suffixLength, std::size_t minimumStem) {
        return count >= suffixLength + minimumStem;
    };

    // -huma, -kuma
    if (stemKeeps(3, 1) && at(0).letter == kAlef && at(1).letter == kMeem && at(1).hasFatha() && isHehOrKaf(at(2))
        && (at(2).hasDamma() || at(2).hasKasra()))
        return true;
    // -hum, -kum (the meem silent or at the end without a vowel); -humu and
    // -himu before a joined word
    if (stemKeeps(2, 1) && at(0).letter == kMeem && isHehOrKaf(at(1)) && (at(1).hasDamma() || at(1).hasKasra())
        && (!at(0).hasVowel() || (at(1).letter == kHeh && at(0).hasDamma() && !at(0).hasTanween())))
        return true;
    // -hunna, -kunna
    if (stemKeeps(2, 1) && at(0).letter == kNoon && at(0).has(kShadda) && isHehOrKaf(at(1))
        && (at(1).hasDamma() || at(1).hasKasra()))
        return true;
    // -ha
    if (stemKeeps(2, 1) && at(0).letter == kAlef && at(1).letter == kHeh && at(1).hasFatha())
        return true;
    // -na
    if (stemKeeps(2, 1) && at(0).letter == kAlef && at(1).letter == kNoon && at(1).hasFatha())
        return true;
    // -hu, -hi
    if (stemKeeps(1, 1) && at(0).letter == kHeh && (at(0).hasDamma() || at(0).hasKasra()))
        return true;
    // -ka, -ki
    if (stemKeeps(1, 2) && at(0).letter == kKaf && (at(0).hasFatha() || at(0).hasKasra()))
        return true;
    return false;
}

// Keeps the hamza on its alef, unlike plainLetter, because the table of openings tells words apart
// by it. Only marks and tatweel are removed, and alef wasla and alef maksura are unified.
std::u32string normalizedOpening(std::u32string_view word)
{
    std::u32string result;
    for (char32_t c : word) {
        if (isQuranicMark(c) || c == kTatweel)
            continue;
        if (c == kAlefWasla)
            c = kAlef;
        else if (c == kAlefMaksura)
            c = kYeh;
        result += c;
    }
    return result;
}

// Entries are compared with the result of normalizedOpening, so they must be written without
// marks, with hamza in place and with a dotted yeh at the end; any other spelling would never
// match.
constexpr std::array<std::u32string_view, 9> kDependentOpenings = {
    U"أن", U"وأن", U"فأن", U"أو", U"وأو", U"فأو", U"الذين", U"مثلهم", U"ثمنية",
};

} // namespace

// Strict decoding: stray continuation bytes, cut-off sequences, overlong forms, surrogates and
// values above U+10FFFF all throw. The position in the message is the first byte of the bad
// sequence. An empty text gives an empty result.
std::u32string decodeUtf8(std::string_view text)
{
    std::u32string result;
    // Enough for any input, since a code point takes at least one byte.
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t c = 0;
        // The high bits of the first byte give the sequence length, and the remaining bits are the
        // top of the code point. Continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up fit no
        // branch and are rejected.
        if (byte < 0x80) {
            length = 1;
            c = byte;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            c = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            c = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            c = byte & 0x07;
        } else {
            throw FormatError("Malformed UTF-8 at byte " + std::to_string(i));
        }
        // Has to precede the loop, which reads up to length - 1 bytes further on.
        if (i + length > text.size())
            throw FormatError("Truncated UTF-8 at byte " + std::to_string(i));
        // Each continuation byte adds six bits. For beh, D8 A8, the first byte leaves 0x18, and
        // 0x18 shifted by six is 0x600, which with 0x28 gives 0x628.
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                throw FormatError("Malformed UTF-8 at byte " + std::to_string(i));
            c = (c << 6) | (next & 0x3F);
        }
        // The smallest value that needs a sequence of the given length, indexed by that length. C1
        // BF would decode to 0x7F, which is below 0x80 and so is refused as overlong.
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            throw FormatError("Malformed UTF-8 at byte " + std::to_string(i));
        result += c;
        i += length;
    }
    return result;
}

// The reverse of decodeUtf8, without its checks: a surrogate or an overlarge value would be
// written out as it stands, so callers must pass valid code points.
std::string encodeUtf8(std::u32string_view text)
{
    std::string result;
    for (char32_t c : text) {
        if (c < 0x80) {
            result += static_cast<char>(c);
        } else if (c < 0x800) {
            // Beh, 0x628, gives 0xC0 | 0x18 = D8 here and 0x80 | 0x28 = A8 on the next line.
            result += static_cast<char>(0xC0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            result += static_cast<char>(0xE0 | (c >> 12));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (c >> 18));
            result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return result;
}

bool isArabicLetter(char32_t c)
{
    // The two ranges leave out tatweel, U+0640, which sits just before feh. The small alef U+0670
    // is not a letter here either but a mark, so it adds nothing to letter counts.
    return (c >= kHamza && c <= U'\u063A') || (c >= kFeh && c <= kYeh) || c == kAlefWasla || c == kYehBarree;
}

bool isQuranicMark(char32_t c)
{
    // The range from U+06D6 takes in the Uthmani sukun, and the one from U+064B the usual vowels,
    // tanween and shadda. What is listed here is what stripMarks and normalizedOpening remove.
    return (c >= U'\u0610' && c <= U'\u061A') || (c >= U'\u064B' && c <= U'\u065F') || c == U'\u0670'
        || (c >= U'\u06D6' && c <= U'\u06ED') || (c >= kOpenFathatan && c <= kOpenKasratan);
}

// Only the ASCII space separates tokens. Leading, trailing and repeated spaces produce no empty
// tokens, and the text is handled as bytes, without being checked as UTF-8.
std::vector<std::string> splitTokens(std::string_view text)
{
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start <= text.size()) {
        // With no further space, find() gives npos and the minimum turns it into the end of the
        // text. The start then moves one past the end, which stops the loop, for an empty text as
        // well.
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start)
            tokens.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

int countTokens(std::string_view text)
{
    return static_cast<int>(splitTokens(text).size());
}

// Marks, tatweel, digits and spaces are not counted, so vowelled and unvowelled spellings of the
// same letters give the same number.
int countLetters(std::string_view text)
{
    const std::u32string decoded = decodeUtf8(text);
    return static_cast<int>(std::count_if(decoded.begin(), decoded.end(), isArabicLetter));
}

// Counts the words written together in one token. For wa-bi-l-haqqi the waw with fatha makes two
// and moves the start to the beh, the beh with kasra makes three, and the alef and lam after it
// are an article, which adds nothing and rules out a suffix: 3. A token without letters, such as a
// lone sign, counts as one.
int countTokenWords(std::string_view token)
{
    const std::vector<Cluster> clusters = clustersOf(decodeUtf8(token));
    if (clusters.empty())
        return 1;
    // The stem itself is the first word; each clitic found below adds one.
    int words = 1;
    std::size_t start = 0;
    // Captures the start by reference, so it follows the start as prefixes are taken off.
    const auto remaining = [&] { return clusters.size() - start; };

    // A conjunction wa- or fa-: the letter carries fatha and the next one is
    // not silent (no Arabic word begins with a silent letter).
    const std::u32string whole = plainOf(clusters, 0);
    // The size test guards the access to the second cluster and leaves at least two letters after
    // the conjunction. The exception list is compared with the whole token, so wa'ada, "promised",
    // stays one word.
    if (clusters.size() >= 3 && (clusters[0].letter == kWaw || clusters[0].letter == kFeh) && clusters[0].hasFatha()
        && !clusters[1].hasSukun() && !isOneOf(whole, kRootInitialWords)) {
        ++words;
        start = 1;
    }

    // From here on words are compared without the conjunction. The early return for li-llah
    // matters: with three letters it is too short for the li-l- article test further down, so its
    // final heh with kasra would be taken for a suffix and give 3 instead of 2.
    std::u32string rest = plainOf(clusters, start);
    // The name of God: li-llah is a preposition and the name; the name itself
    // carries no suffix.
    if (startsWith(rest, U"لله"))
        return words + 1;
    if (rest == U"الله" || rest == U"اللهم")
        return words;

    // A preposition bi-, li-, the emphatic la- or ka- (before the article, ma
    // and mathal).
    bool preposition = false;
    // Needs its own case because the seen after the beh is silent, and the general rule below
    // refuses a beh that is followed by a silent letter.
    if (rest == U"بسم") {
        preposition = true;
    } else if (remaining() >= 3) {
        const Cluster &first = clusters[start];
        // Exists because this branch requires three remaining letters. A silent second letter
        // normally means that the first one belongs to the word itself.
        const Cluster &second = clusters[start + 1];
        // li- before the article: the article's lam is silent (li-l-muttaqin).
        if ((first.letter == kBeh || first.letter == kLam) && first.hasKasra()
            && (!second.hasSukun() || (first.letter == kLam && second.letter == kLam)))
            preposition = true;
        else if (first.letter == kLam && first.hasFatha() && !second.hasSukun()
                 && std::none_of(kLamParticles.begin(), kLamParticles.end(),
                                 [&](std::u32string_view particle) { return startsWith(rest, particle); }))
            preposition = true;
        else if (first.letter == kKaf && first.hasFatha()
                 && (startsWith(rest, U"كال") || rest == U"كما" || startsWith(rest, U"كمثل")))
            preposition = true;
    }
    // The article is written with alef wasla (or a plain alef) and lam; after
    // li- its alef is dropped (li-l-).
    const auto articleAt = [&](std::size_t at) {
        // Asks for at least one letter after alef and lam. The index must not exceed the number of
        // clusters, since the difference is unsigned.
        return clusters.size() - at >= 3 && (clusters[at].letter == kAlefWasla || clusters[at].letter == kAlef)
            && clusters[at + 1].letter == kLam;
    };
    bool article = articleAt(start);
    if (preposition) {
        ++words;
        // Looks at the li- and the lam behind it, so it has to run before the start moves. In
        // li-l-muttaqin the lam with kasra is followed by another lam and seven letters remain, so
        // the article is found although its alef is not written.
        article = clusters[start].letter == kLam && clusters[start].hasKasra() && remaining() >= 4
            && clusters[start + 1].letter == kLam;
        ++start;
        // Taken again for the new start, because the lists of words without a suffix hold bare
        // stems.
        rest = plainOf(clusters, start);
        // The flag is kept if li-l- has set it; otherwise an article spelled out after the
        // preposition, as in bi-l-, is looked for at the new start.
        article = article || articleAt(start);
    }

    // A pronoun suffix, never on a word with the article or with tanween.
    // iyya- carries the pronoun as one word (iyyaka).
    if (!article && !clusters.back().hasTanween() && !isOneOf(rest, kNoSuffixWords) && !startsWith(rest, U"ايا")
        && endsWithPronounSuffix(clusters, start))
        ++words;
    // At most one suffix is added. In kitabuhum no prefix applies, and heh with damma before a
    // silent meem ends the word, so the result is 2.
    return words;
}

// An empty text gives 0, and a token without letters adds 1.
int countWords(std::string_view text)
{
    int words = 0;
    for (const std::string &token : splitTokens(text))
        words += countTokenWords(token);
    return words;
}

// Stays close to the spelling: hamza seats, teh marbuta, alef maksura and characters outside
// Arabic are kept, and alef wasla becomes a plain alef.
std::string stripMarks(std::string_view word)
{
    std::u32string result;
    for (char32_t c : decodeUtf8(word)) {
        if (isQuranicMark(c) || c == kTatweel)
            continue;
        result += c == kAlefWasla ? kAlef : c;
    }
    return encodeUtf8(result);
}

// Rough stemming by spelling alone. After the letters are folded, at most one conjunction, one
// article or single-letter preposition, and one ending are cut, and each cut leaves at least three
// letters. Walkitab loses its waw and then its article, kitabuhum written with an alef loses its
// ending, and both arrive at the same four letters.
std::string lexicalTerm(std::string_view word)
{
    std::u32string term;
    for (char32_t c : decodeUtf8(word)) {
        if (!isArabicLetter(c))
            continue;
        switch (c) {
        case kAlefWasla:
        case kAlefHamzaAbove:
        case kAlefHamzaBelow:
        case kAlefMadda:
            c = kAlef;
            break;
        case kWawHamza:
            c = kWaw;
            break;
        case kYehHamza:
        case kAlefMaksura:
            c = kYeh;
            break;
        // A folded teh marbuta then falls under the ending heh below: rahma becomes four letters
        // ending in heh and is cut to the three of its root.
        case kTehMarbuta:
            c = kHeh;
            break;
        default:
            break;
        }
        term += c;
    }
    // Has to be tested before anything is cut. Otherwise wallah would lose its waw and then its
    // final heh and end as a term of its own, apart from the other forms of the name.
    static constexpr std::array<std::u32string_view, 7> kNameOfGod = {
        U"الله", U"لله", U"بالله", U"والله", U"فالله", U"تالله", U"اللهم",
    };
    if (isOneOf(term, kNameOfGod))
        return encodeUtf8(U"الله");

    if (term.size() > 3 && (term[0] == kWaw || term[0] == kFeh))
        term.erase(0, 1);
    // Articles together with the prefix attached to them. The first match that leaves three
    // letters ends the search; a shorter word falls through to the single-letter rule.
    static constexpr std::array<std::u32string_view, 6> kArticles = {
        U"بال", U"كال", U"فال", U"وال", U"لل", U"ال",
    };
    // Remembered so that a stem's own first letter survives. Al-batil becomes batil, and without
    // the flag its beh would then be cut off as a preposition.
    bool strippedArticle = false;
    for (std::u32string_view article : kArticles) {
        if (startsWith(term, article) && term.size() >= article.size() + 3) {
            term.erase(0, article.size());
            strippedArticle = true;
            break;
        }
    }
    if (!strippedArticle && term.size() > 3 && (term[0] == kBeh || term[0] == kLam))
        term.erase(0, 1);
    // Pronouns, plural endings and the single letters heh, kaf and yeh, all in the folded
    // spelling. Only one of them is removed, even if what remains ends in another.
    static constexpr std::array<std::u32string_view, 14> kEndings = {
        U"هما", U"كما", U"هم", U"هن", U"كم", U"كن", U"ها", U"نا", U"ون", U"ين", U"ات", U"ه", U"ك", U"ي",
    };
    for (std::u32string_view ending : kEndings) {
        if (endsWith(term, ending) && term.size() >= ending.size() + 3) {
            term.erase(term.size() - ending.size());
            break;
        }
    }
    return encodeUtf8(term);
}

// Looks at the first token alone. The result is the fixed string "fathatan" when that token
// carries this tanween in any of its three encodings, the normalised word when it is in the table,
// and otherwise nothing, as for an empty verse.
std::optional<std::string> dependentOpening(std::string_view verseText)
{
    const std::vector<std::string> tokens = splitTokens(verseText);
    if (tokens.empty())
        return std::nullopt;
    // The tanween has to be looked for in the raw token, since normalizedOpening removes it with
    // the other marks. Dammatan and kasratan do not count.
    const std::u32string first = decodeUtf8(tokens.front());
    if (first.find(kFathatan) != std::u32string::npos || first.find(kOpenFathatan) != std::u32string::npos
        || first.find(kComplexOpenFathatan) != std::u32string::npos)
        return "fathatan";
    const std::u32string word = normalizedOpening(first);
    if (isOneOf(word, kDependentOpenings))
        return encodeUtf8(word);
    return std::nullopt;
}

} // namespace nivora::content
