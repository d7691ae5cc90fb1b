#pragma once

// Text rules of the content builder: how a verse is cut into tokens, grammatical
// words and letters, how words are normalised for comparison, and how an
// opening word that depends on the preceding verse is recognised.
// docs/content-data.md explains each rule for a reader.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nivora::content {

// Code points of a UTF-8 text; a malformed sequence is a FormatError.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

// Letters of the Arabic alphabet as written: hamza, the letters alef to yeh,
// alef wasla and the yeh barree (the dotless final yeh of the Madinan
// texts). Marks, the superscript alef, small letters, tatweel and the
// mushaf's signs are not letters.
bool isArabicLetter(char32_t c);
// Vowel, tanween, shadda, sukun, Quranic annotation and pause marks, the
// superscript alef and the mushaf's signs (U+0610–U+061A, U+064B–U+065F,
// U+0670, U+06D6–U+06ED) and the open tanween (U+08F0–U+08F2; the Complex's
// texts write it U+0657, U+065E and U+0656, inside the range above).
bool isQuranicMark(char32_t c);

// The text split at spaces (U+0020). Empty pieces are not returned.
std::vector<std::string> splitTokens(std::string_view text);

// Quantities of one verse text.
int countTokens(std::string_view text);
int countLetters(std::string_view text);
// Grammatical words of one token: the token itself plus a written-attached
// conjunction, preposition and pronoun suffix when the clitic rules find them.
int countTokenWords(std::string_view token);
int countWords(std::string_view text);

// A word with every mark and tatweel removed and alef wasla written as alef.
std::string stripMarks(std::string_view word);
// The comparison form used for lexical similarity: stripMarks, hamza seats
// and alef forms unified, teh marbuta as heh, alef maksura as yeh, and a light
// stemming of attached clitics and common endings (at least three letters are
// kept). The name of God in every written form gives one term.
std::string lexicalTerm(std::string_view word);

// Why the verse text opens with a word that depends on what precedes it, or
// nothing: "fathatan" when its first word carries a fathatan (U+064B, or
// the open fathatan U+08F0 or U+0657), otherwise the normalised word when it
// is one of the listed dependent openings (أن، وأن، فأن، أو، وأو، فأو، الذين، مثلهم، ثمنية).
std::optional<std::string> dependentOpening(std::string_view verseText);

} // namespace nivora::content
