// Minisign public keys and signatures, verified with libsodium.
//
// A signature file holds an untrusted comment, a signature line (algorithm, key id, Ed25519
// signature), a trusted comment and a global signature over the signature and the trusted comment.
// The "ED" algorithm signs the BLAKE2b-512 hash of the file; the legacy "Ed" algorithm signs the
// whole file and is refused: updates are always signed prehashed, and accepting the legacy form
// would let an old signature format in through the back door.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vmr {

using MinisignKeyId = std::array<unsigned char, 8>;
using Blake2bDigest = std::array<unsigned char, 64>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};

  // Accepts the Base64 text of the two-line public-key file (the build setting's form), the
  // two-line file itself, or its bare key line.
  static Result<MinisignPublicKey> parse(std::string_view text);
};

struct MinisignSignature {
  bool prehashed = false;  // "ED"; false for the legacy "Ed"
  MinisignKeyId key_id{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trusted_comment;  // without the "trusted comment: " prefix
  std::array<unsigned char, crypto_sign_BYTES> global_signature{};

  // Parses the text of a signature file (four lines; a final newline is optional).
  static Result<MinisignSignature> parse(std::string_view text);
};

// BLAKE2b-512, fed piece by piece so a download is hashed as it arrives.
class Blake2b512 {
 public:
  Blake2b512() { crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX); }
  void update(std::string_view bytes) {
    crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  Blake2bDigest finish() {
    Blake2bDigest digest{};
    crypto_generichash_final(&state_, digest.data(), digest.size());
    return digest;
  }

 private:
  crypto_generichash_state state_{};
};

// Checks `signature` over the file whose BLAKE2b-512 hash is `digest`: key id, algorithm, the
// signature over the hash and then the global signature over the trusted comment. Success means
// the bytes are exactly what the key's owner signed.
Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       const Blake2bDigest& digest);

// Hashes the file at `path` and verifies it as above.
Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                            const std::filesystem::path& path);

}  // namespace vmr
