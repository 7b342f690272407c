/*
 * Reads values stored in the legacy format. Hash gives the name to look an entry up by, and
 * Decrypt takes its value through the key check, Base64 and AES in that order. Each stage that
 * cannot go on throws DecryptException, so a caller has one failure type to handle.
 */
#include "identity/Cryptor.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <vector>

namespace identity::Cryptor {

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::vector<unsigned char> Base64Decode(const std::string& text) {
  std::string clean;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ') clean += c;
  if (clean.empty() || clean.size() % 4 != 0) throw DecryptException("The legacy value is not Base64");
  std::vector<unsigned char> out(clean.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (n < 0) throw DecryptException("The legacy value is not Base64");
  size_t len = static_cast<size_t>(n);
  // EVP_DecodeBlock counts padding as decoded zero bytes, so each trailing '=' takes one off:
  // "QQ==" gives n = 3, and len ends at 1, the byte 'A'.
  if (clean.size() >= 1 && clean[clean.size() - 1] == '=') --len;
  if (clean.size() >= 2 && clean[clean.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

void CheckKey(const std::string& key) {
  // AES-256 reads 32 bytes through the bare key pointer, so a shorter string would be read past
  // its end.
  if (key.size() != 32) throw DecryptException("The legacy key is not 32 bytes long");
}

}  // namespace

std::string Hash(const std::string& text) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // High half first: the byte 0xAF becomes "af", and the 20 digest bytes become 40 characters.
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string Decrypt(const std::string& text, const std::string& key) {
  // Empty text returns before the key is looked at, so even a key of the wrong length does not
  // throw here.
  if (text.empty()) return "";
  CheckKey(key);
  const auto cipher = Base64Decode(text);
  if (cipher.empty() || cipher.size() % 16 != 0) throw DecryptException("The legacy value is not whole AES blocks");
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // The spare block is the room OpenSSL asks for beyond the input size. With padding on, the last
  // block is held back for the final call: 32 bytes of input give n1 = 16 and n2 between 0 and 15.
  std::vector<unsigned char> plain(cipher.size() + 16);
  int n1 = 0, n2 = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), nullptr) != 1 ||
      EVP_DecryptUpdate(ctx.get(), plain.data(), &n1, cipher.data(), static_cast<int>(cipher.size())) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), plain.data() + n1, &n2) != 1)
    throw DecryptException("The legacy value does not decrypt");
  return std::string(reinterpret_cast<const char*>(plain.data()), static_cast<size_t>(n1 + n2));
}

}  // namespace identity::Cryptor
