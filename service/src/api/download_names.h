// The names files are delivered under: the Content-Disposition header, and the annotated copy's name.
#pragma once

#include <string>
#include <string_view>

namespace vmr::service::api {

// `disposition` ("inline" or "attachment") with the file name twice: as filename*=UTF-8''… with every
// byte outside the RFC 5987 attribute characters percent-encoded, and as a plain filename="…" for old
// clients, in which every character that is not printable ASCII, and every quote, backslash and
// percent sign, is "_". An empty name is "paper.pdf".
std::string content_disposition(std::string_view disposition, std::string_view filename);

// The annotated copy's name: the paper's file name (or "paper.pdf") without a trailing ".pdf" in any
// letter case, followed by "-notes.pdf" ("Study.PDF" gives "Study-notes.pdf").
std::string annotated_file_name(std::string_view filename);

}  // namespace vmr::service::api
