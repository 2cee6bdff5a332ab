#ifndef ADMIXSWEEP_UTF8_TEXT_H
#define ADMIXSWEEP_UTF8_TEXT_H

// The user's bytes (file names, the command line) as text for documents that
// must be UTF-8: the run record (JSON) and the pictures (SVG).

#include <string>

namespace admixsweep {

// `bytes` with every maximal run of bytes that does not begin a well-formed
// UTF-8 sequence replaced by U+FFFD, as Unicode recommends (so "\xE2\x82"
// before an ASCII letter is one U+FFFD, "\xFF\xFF" two). Overlong forms,
// surrogates (U+D800..U+DFFF) and values above U+10FFFF are not well formed.
// Valid text is returned unchanged.
std::string with_valid_utf8(const std::string& bytes);

}  // namespace admixsweep

#endif
