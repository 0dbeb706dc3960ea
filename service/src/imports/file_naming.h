// The file names a rename batch gives: a pattern of fields ("{author}-{title}-{year}") filled from a
// paper's metadata and made into a safe file name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "http/problem.h"

namespace vmr::service::imports {

enum class NameField { author, journal, title, year };

// A pattern: fields with the literal text between them, in order.
struct NamingPattern {
  struct Literal {
    std::string text;
  };
  std::vector<std::variant<Literal, NameField>> parts;
};

inline constexpr std::size_t kMaxPatternCharacters = 200;

// Reads "{author}-{title}-{year}": the four fields in braces, with short literal text between them.
// 400 with a Chinese detail for an unknown field, an unpaired brace, no field at all, a literal with a
// path separator or control character, or a pattern over kMaxPatternCharacters.
http::Outcome<NamingPattern> parse_pattern(std::string_view text);

// The values a paper gives the fields; empty when unknown.
struct NameValues {
  std::string author;  // the first author's family name
  std::string journal;
  std::string title;
  std::string year;
};

// The family name of `author`: the part before a comma ("Wang, Li"), else the last word ("Li Wang");
// the first character of a name written in Chinese without spaces ("王小明" gives "王").
std::string family_name(std::string_view author);

// The file name: each known field with the literal text before it (the literal before the first
// field that is present is dropped), characters a file name cannot hold ("/", "\", control and
// invisible ones) replaced or removed, white space collapsed, no leading or trailing dots or spaces,
// at most kMaxBaseCharacters characters before ".pdf". nullopt when no field is known.
inline constexpr std::size_t kMaxBaseCharacters = 240;
std::optional<std::string> compose_file_name(const NamingPattern& pattern, const NameValues& values);

// "name.pdf" with a number for the n-th name that would otherwise repeat: "name (2).pdf".
std::string numbered_name(std::string_view name, int number);

// Lower-cased ASCII, for comparing names as the file systems that ignore case do.
std::string name_key(std::string_view name);

}  // namespace vmr::service::imports
