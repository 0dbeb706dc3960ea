/*
 * Parses minisign keys and signatures into fixed-size arrays and verifies them with libsodium. The
 * parsers check structure and lengths only; `verify_minisign` decides whether a signature belongs
 * to the key and covers the digest. `verify_minisign_file` hashes a file in pieces and ends in
 * that same check, so a caller that has already hashed the bytes can go there directly.
 */
#include "update/minisign.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/base64.h"

namespace vmr {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kMaxCommentLength = 1024;

// A final newline adds no empty line: "a\nb\n" gives two lines, while "a\n\n" gives "a" and an
// empty one. The views point into `text`.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() &&
         (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Copies exactly N bytes without looking at the length of `bytes`, so callers must have checked
// the size first.
template <std::size_t N>
void copy_bytes(std::array<unsigned char, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

// The decoded line is 2 algorithm bytes, 8 key id bytes and 32 key bytes, 42 in all. The exact
// size check is what makes the fixed offsets below valid.
Result<MinisignPublicKey> parse_key_line(std::string_view line) {
  const auto bytes = base64_decode(trim(line));
  if (!bytes || bytes->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || bytes->substr(0, 2) != "Ed")
    return Error{"the update public key is not a minisign public key"};
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(*bytes).substr(10));
  return key;
}

}  // namespace

Result<MinisignPublicKey> MinisignPublicKey::parse(std::string_view text) {
  text = trim(text);
  if (!text.starts_with(kUntrusted)) {
    // Either the bare key line, or the Base64 text of the whole two-line file.
    if (auto bare = parse_key_line(text)) return bare;
    const auto decoded = base64_decode(text);
    if (!decoded || !std::string_view(*decoded).starts_with(kUntrusted))
      return Error{"the update public key is not a minisign public key"};
    // The key is copied into arrays of its own, so it does not depend on `decoded` after the
    // return.
    return parse(*decoded);
  }
  // The text was trimmed above, so a final newline does not count as a third line.
  const auto lines = lines_of(text);
  if (lines.size() != 2) return Error{"the update public key is not a minisign public key"};
  return parse_key_line(lines[1]);
}

Result<MinisignSignature> MinisignSignature::parse(std::string_view text) {
  const Error malformed{"更新包签名格式无效"};
  auto lines = lines_of(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return malformed;
  const auto signature_bytes = base64_decode(lines[1]);
  const auto global_bytes = base64_decode(lines[3]);
  // The signature line must decode to 2 + 8 + 64 = 74 bytes and the global line to 64; the copies
  // below rely on both.
  if (!signature_bytes || signature_bytes->size() != 2 + 8 + crypto_sign_BYTES || !global_bytes ||
      global_bytes->size() != crypto_sign_BYTES)
    return malformed;
  const std::string_view algorithm = std::string_view(*signature_bytes).substr(0, 2);
  if (algorithm != "ED" && algorithm != "Ed") return malformed;
  MinisignSignature signature;
  // A legacy signature still parses, so that `verify_minisign` can refuse it with a message of its
  // own.
  signature.prehashed = algorithm == "ED";
  copy_bytes(signature.key_id, std::string_view(*signature_bytes).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(*signature_bytes).substr(10));
  // Kept byte for byte, trailing spaces included, because the global signature covers this exact
  // text. Trimming it would make a valid signature fail.
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  if (signature.trusted_comment.size() > kMaxCommentLength) return malformed;
  copy_bytes(signature.global_signature, *global_bytes);
  return signature;
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       const Blake2bDigest& digest) {
  // A signature made by another key is refused before any cryptography: its id names that key.
  if (signature.key_id != key.key_id) return Error{"更新包签名来自未知的密钥"};
  // A legacy signature covers the file itself, so it could not be checked against a digest.
  if (!signature.prehashed) return Error{"更新包使用了不受支持的旧式签名"};
  // The bytes first: only a signature that covers exactly these bytes makes anything else worth reading.
  if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) !=
      0)
    return Error{"更新包签名验证失败"};
  // Then the trusted comment: without this check a comment could be swapped onto a valid signature.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  // The signed message is the 64 raw signature bytes followed by the comment without its prefix or
  // line ending: a 20-byte comment makes 84 bytes.
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0)
    return Error{"更新包签名的可信注释验证失败"};
  return Ok{};
}

Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                            const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read " + path.string()};
  Blake2b512 hash;
  std::vector<char> buffer(1 << 16);
  // The last read usually comes up short and sets the fail bit, yet `gcount` still tells how much
  // arrived, so the tail is hashed before the loop ends. A file of 100009 bytes is read as 65536
  // and then 34473.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  // End of file also sets the fail bit, so only the bad bit tells a read error from a normal end.
  if (in.bad()) return Error{"cannot read " + path.string()};
  return verify_minisign(key, signature, hash.finish());
}

}  // namespace vmr
