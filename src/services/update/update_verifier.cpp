/*
 * Decides whether a downloaded installer is the one the feed announced. verifyDownload decodes the
 * key, opens the file, compares its length and decodes the signature before it passes the mapped
 * bytes to verifyEd25519, so a wrong length costs no hashing. Each failed check ends the run with
 * its own sentence, and only the final return of none means the file passed.
 */
#include "services/update/update_verifier.h"

#include <QByteArray>
#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace vp::update {
namespace {

// By default Qt skips characters outside the base64 alphabet; with this flag a stray newline gives
// none. Empty text decodes to an empty string, not to none, so callers check the size as well.
std::optional<std::string> decodeBase64Strict(const std::string& text) {
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return decoded.decoded.toStdString();
}

}  // namespace

bool verifyEd25519(std::string_view message, const std::string& signature, const std::string& publicKey) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()),
      &EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The digest argument stays null because Ed25519 does its own hashing and OpenSSL refuses a
  // separate digest for it.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative number for other
  // errors, so the result must be compared with 1, not used as a truth value.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<std::string> verifyDownload(const std::string& filePath, std::optional<int64_t> expectedLength,
                                          const std::string& signatureBase64, const std::string& publicKeyBase64) {
  if (publicKeyBase64.empty()) return std::string("No update signing key is set, so the download cannot be checked.");
  const auto key = decodeBase64Strict(publicKeyBase64);
  if (!key || key->size() != 32) return std::string("The update signing key is not a valid Ed25519 key.");
  if (!expectedLength) return std::string("The update feed gives no length for the download.");
  QFile file(QString::fromStdString(filePath));
  if (!file.open(QIODevice::ReadOnly)) return std::string("The download could not be read.");
  if (file.size() != *expectedLength) {
    return "The download has " + std::to_string(file.size()) + " bytes, the feed says " +
           std::to_string(*expectedLength) + ".";
  }
  const auto signature = decodeBase64Strict(signatureBase64);
  if (signatureBase64.empty() || !signature || signature->size() != 64)
    return std::string("The update feed gives no valid signature for the download.");
  // Ed25519 signs the message as a whole: map the file rather than copy it.
  const qint64 size = file.size();
  bool ok = false;
  // A mapping of zero bytes fails, so an empty file is checked as an empty message.
  if (size == 0) {
    ok = verifyEd25519({}, *signature, *key);
  } else {
    uchar* mapped = file.map(0, size);
    if (!mapped) return std::string("The download could not be read.");
    ok = verifyEd25519(std::string_view(reinterpret_cast<const char*>(mapped), static_cast<size_t>(size)), *signature,
                       *key);
    // The view passed above points into the mapping, so this must come after the check.
    file.unmap(mapped);
  }
  if (!ok) return std::string("The download's signature does not match.");
  return std::nullopt;
}

}  // namespace vp::update
