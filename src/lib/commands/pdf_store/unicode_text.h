// UTF-8 helpers for names on disk. File and path names here are bytes that are usually, but not
// always, UTF-8; the page only ever sees text.
#pragma once

#include <string>
#include <string_view>

namespace vmr::pdf_store::unicode {

// Decodes UTF-8 into Unicode scalar values. Each maximal ill-formed subsequence becomes one U+FFFD
// (the substitution practice of the Unicode standard), so no well-formed character is ever lost.
std::u32string decode_lossy(std::string_view bytes);

// Encodes scalar values as UTF-8. The input must hold scalar values only (no surrogates).
std::string encode(std::u32string_view scalars);

// `bytes` unchanged when it is valid UTF-8, else with replacement characters as in decode_lossy.
std::string to_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without White_Space characters at either end.
std::u32string_view trim_white_space(std::u32string_view text);

}  // namespace vmr::pdf_store::unicode
