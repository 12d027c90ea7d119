#pragma once
// Checks a downloaded installer before anything may use it: its size must be the feed's
// length and its Ed25519 signature (over the whole file) must verify against the public key
// the build carries. Both keys are base64 as the feed and the build setting hold them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vp::update {

// None when the file passes; else why it failed, for the user.
std::optional<std::string> verifyDownload(const std::string& filePath, std::optional<int64_t> expectedLength,
                                          const std::string& signatureBase64, const std::string& publicKeyBase64);

// Whether `signature` is the Ed25519 signature of `message` under the raw 32-byte `publicKey`.
bool verifyEd25519(std::string_view message, const std::string& signature, const std::string& publicKey);

}  // namespace vp::update
