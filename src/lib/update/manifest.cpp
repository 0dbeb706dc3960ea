/*
 * Turns the JSON text of a release manifest into a `Release`, and tells whether one version is
 * above another. `parse_manifest` validates the version first, then lets `entry_for` choose the
 * object that holds the address and signature, and copies both out of it. The signature is only
 * decoded from Base64 here; its minisign form is left to `MinisignSignature::parse`.
 */
#include "update/manifest.h"

#include "core/base64.h"

namespace vmr {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxSignatureText = 4096;

#if defined(__x86_64__)
#define VMR_ARCH "x86_64"
#elif defined(__aarch64__)
#define VMR_ARCH "aarch64"
#else
#define VMR_ARCH "unknown"
#endif

constexpr std::string_view kKeys[] = {"linux-" VMR_ARCH "-app", "linux-" VMR_ARCH};

std::optional<std::string> text_field(const json& object, std::string_view name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The first key whose value is an object wins; a key holding a string or null is passed over for
// the next. The pointer refers into `manifest`, which must outlive it.
const json* entry_for(const json& manifest, std::span<const std::string_view> keys) {
  const auto platforms = manifest.find("platforms");
  if (platforms != manifest.end() && platforms->is_object()) {
    for (std::string_view key : keys)
      if (const auto it = platforms->find(key); it != platforms->end() && it->is_object()) return &*it;
    // An object under `platforms` rules out the top-level fields, even when none of the keys is in
    // it.
    return nullptr;
  }
  return manifest.contains("url") || manifest.contains("signature") ? &manifest : nullptr;
}

}  // namespace

std::span<const std::string_view> platform_keys() { return kKeys; }

Result<Release> parse_manifest(std::string_view body, std::span<const std::string_view> keys) {
  // With exceptions off, a syntax error gives a discarded value, which is no object, so one check
  // covers bad JSON, arrays and scalars.
  json manifest = json::parse(body, nullptr, false);
  if (!manifest.is_object()) return Error{"更新清单无法读取"};
  Release release;
  const auto version = text_field(manifest, "version");
  if (!version || !SemVer::parse(*version)) return Error{"更新清单中的版本号无效"};
  release.version = *version;
  release.notes = text_field(manifest, "notes");
  release.pub_date = text_field(manifest, "pub_date");
  const json* entry = entry_for(manifest, keys);
  const auto url = entry ? text_field(*entry, "url") : std::nullopt;
  const auto signature = entry ? text_field(*entry, "signature") : std::nullopt;
  if (!url || url->empty() || !signature || signature->empty())
    return Error{"更新清单中没有适用于此平台的下载地址或签名"};
  if (signature->size() > kMaxSignatureText) return Error{"更新包签名格式无效"};
  auto decoded = base64_decode(*signature);
  if (!decoded) return Error{"更新包签名格式无效"};
  release.url = *url;
  release.signature = std::move(*decoded);
  // Moved last, because `entry` points into `manifest`.
  release.raw = std::move(manifest);
  return release;
}

Result<bool> is_newer(std::string_view offered, std::string_view running) {
  auto offered_version = SemVer::parse(offered);
  auto running_version = SemVer::parse(running);
  if (!offered_version) return offered_version.error();
  if (!running_version) return running_version.error();
  return compare(offered_version.value(), running_version.value()) > 0;
}

}  // namespace vmr
