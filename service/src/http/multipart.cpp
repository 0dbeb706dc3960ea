/*
 * Parses a multipart body incrementally with a state machine over one buffer, `pending_`. feed()
 * appends bytes and runs step() until it needs more input, fails or reaches the closing boundary.
 * Each part passes through after_boundary, headers and content, so its headers reach `on_part_`
 * before its first bytes reach `on_data_`. A false from either handler ends reading for good.
 */
#include "http/multipart.h"

#include "common/trim.h"
#include "http/raw_request.h"

namespace vmr::service::http {
namespace {

// Caps how much is buffered while the blank line that ends a part's headers has not arrived.
constexpr std::size_t kMaxPartHeaderBytes = 16 * 1024;

// Blanks, and a stray carriage return of a header line.
std::string_view trim(std::string_view text) { return common::trim(text, " \t\r"); }

// The value of parameter `name` in a header value such as `form-data; name="files"; filename="a.pdf"`.
std::string parameter(std::string_view value, std::string_view name) {
  std::size_t at = 0;
  // Each semicolon starts a candidate parameter, so the text before the first one (the media type
  // or "form-data") is never matched.
  while ((at = value.find(';', at)) != std::string_view::npos) {
    std::string_view rest = trim(value.substr(at + 1));
    at += 1;
    std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos || !equals_ignoring_case(trim(rest.substr(0, equals)), name))
      continue;
    std::string_view raw = trim(rest.substr(equals + 1));
    // `rest` runs to the end of the header value, not to the next semicolon, so a quoted value may
    // itself contain semicolons: filename="a;b.pdf" gives a;b.pdf.
    if (!raw.empty() && raw.front() == '"') {
      std::string out;
      // Browsers send names as they are (quotes as %22), so a backslash is an ordinary character.
      for (std::size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) out += raw[i];
      return out;
    }
    return std::string(raw.substr(0, raw.find(';')));
  }
  return {};
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  std::string_view type = trim(content_type.substr(0, content_type.find(';')));
  if (!equals_ignoring_case(type, "multipart/form-data")) return std::nullopt;
  std::string boundary = parameter(content_type, "boundary");
  // A missing and an empty boundary both end here. The upper limit also bounds the delimiter, and
  // with it the content that step() holds back.
  if (boundary.empty() || boundary.size() > 200) return std::nullopt;
  return boundary;
}

MultipartReader::MultipartReader(std::string boundary, PartHandler on_part, DataHandler on_data)
    : delimiter_("\r\n--" + boundary), on_part_(std::move(on_part)), on_data_(std::move(on_data)) {
  // The first boundary may open the body without a preceding line break.
  pending_ = "\r\n";
}

// True means only that nothing has failed so far; complete() tells whether the closing boundary
// was seen. A failure is permanent, and later calls return false without touching the buffer.
bool MultipartReader::feed(std::string_view bytes) {
  if (failed_) return false;
  if (state_ == State::done) return true;  // the epilogue is ignored
  pending_.append(bytes);
  while (!failed_ && state_ != State::done && step()) {
  }
  return !failed_;
}

// Processes what `pending_` allows; false when more bytes are needed (or reading failed).
bool MultipartReader::step() {
  // Each `return true` follows a state change that also removed bytes from `pending_`, so the loop
  // in feed() always makes progress.
  switch (state_) {
    case State::preamble: {
      std::size_t at = pending_.find(delimiter_);
      if (at == std::string::npos) {
        // Bytes before the first boundary are dropped, except for a tail as long as the delimiter,
        // which may hold its beginning when it is split between two pieces.
        if (pending_.size() > delimiter_.size()) pending_.erase(0, pending_.size() - delimiter_.size());
        return false;
      }
      pending_.erase(0, at + delimiter_.size());
      state_ = State::after_boundary;
      return true;
    }
    case State::after_boundary: {
      // Two bytes are needed to tell the closing "--" from a boundary that opens another part.
      if (pending_.size() < 2) return false;
      if (pending_.starts_with("--")) {
        state_ = State::done;
        pending_.clear();
        return false;
      }
      std::size_t eol = pending_.find("\r\n");
      if (eol == std::string::npos) {
        failed_ = pending_.size() > 256;  // only whitespace may follow a boundary
        return false;
      }
      pending_.erase(0, eol + 2);
      state_ = State::headers;
      return true;
    }
    case State::headers: {
      std::size_t end = pending_.find("\r\n\r\n");
      if (end == std::string::npos) {
        failed_ = pending_.size() > kMaxPartHeaderBytes;
        return false;
      }
      // The block keeps the last header's line break but not the blank line. For "A: b\r\n\r\n",
      // `end` is 4: the block takes 6 bytes and 8 are erased.
      std::string block = pending_.substr(0, end + 2);
      pending_.erase(0, end + 4);
      if (!read_headers(block)) {
        failed_ = true;
        return false;
      }
      state_ = State::content;
      return true;
    }
    case State::content: {
      std::size_t at = pending_.find(delimiter_);
      if (at == std::string::npos) {
        // Keep back what might be the start of the delimiter.
        if (pending_.size() <= delimiter_.size()) return false;
        // With a 10-byte delimiter and 25 bytes pending, 15 are handed on and 10 stay for the next
        // piece.
        std::size_t ready = pending_.size() - delimiter_.size();
        if (!on_data_(std::string_view(pending_).substr(0, ready))) failed_ = true;
        pending_.erase(0, ready);
        return false;
      }
      // An empty part has the delimiter at 0, so its headers are reported but `on_data_` is never
      // called. The line break before a boundary belongs to the delimiter and is not delivered as
      // content.
      if (at > 0 && !on_data_(std::string_view(pending_).substr(0, at))) {
        failed_ = true;
        return false;
      }
      pending_.erase(0, at + delimiter_.size());
      state_ = State::after_boundary;
      return true;
    }
    case State::done:
      return false;
  }
  return false;
}

// Fails on a line without a colon, on a missing Content-Disposition, or when `on_part_` returns
// false. Other headers are ignored, and a repeated one overwrites the earlier value.
bool MultipartReader::read_headers(std::string_view block) {
  MultipartHeaders headers;
  bool disposition = false;
  while (!block.empty()) {
    std::size_t eol = block.find("\r\n");
    std::string_view line = block.substr(0, eol);
    block = eol == std::string_view::npos ? std::string_view{} : block.substr(eol + 2);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = trim(line.substr(0, colon));
    std::string_view value = trim(line.substr(colon + 1));
    if (equals_ignoring_case(name, "Content-Disposition")) {
      disposition = true;
      headers.name = parameter(value, "name");
      headers.filename = parameter(value, "filename");
    } else if (equals_ignoring_case(name, "Content-Type")) {
      headers.content_type = std::string(value);
    }
  }
  // The short circuit keeps a part without Content-Disposition from reaching the handler.
  return disposition && on_part_(headers);
}

}  // namespace vmr::service::http
