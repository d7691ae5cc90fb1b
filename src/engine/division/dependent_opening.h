#pragma once

#include <string_view>

namespace nivora {

// Whether a verse opens with a word that leans on what precedes it (a
// particle such as "أن" or "أو", a relative pronoun, or any word carrying
// fathatan), so that a weak boundary just before it must not be cut. The
// first word is taken after leading white space, up to the next white space,
// and compared after removing marks and tatweel and unifying alef wasla and
// alef maksura. Invalid UTF-8 never matches a word.
bool hasDependentOpening(std::string_view verseText);

} // namespace nivora
