/*
 * Compares a file's digest with a hash text whose own shape decides the algorithm and the
 * encoding. Check gets both from FormOf, feeds the file to OpenSSL in chunks, then writes the
 * digest in the same encoding and compares the two texts. A text FormOf does not recognise ends
 * the check before the file is opened, while a failure to read or digest counts as a difference.
 */
#include "content/download/MediaChecksum.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <vector>

namespace content::MediaChecksum {

namespace {

bool IsHex(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string ToHex(const unsigned char* data, unsigned size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string ToBase64(const unsigned char* data, unsigned size) {
  // EVP_EncodeBlock also writes a terminating zero, hence the extra byte that resize then drops.
  // For 16 bytes the text is 4 * ((16 + 2) / 3) = 24 characters in a buffer of 25.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<size_t>(n));
  return out;
}

struct Form {
  const EVP_MD* md = nullptr;
  bool hex = false;
};

std::optional<Form> FormOf(const std::string& hash) {
  if (IsHex(hash)) {
    if (hash.size() == 32) return Form{EVP_md5(), true};
    if (hash.size() == 40) return Form{EVP_sha1(), true};
    if (hash.size() == 64) return Form{EVP_sha256(), true};
    return std::nullopt;
  }
  const bool base64 = std::all_of(hash.begin(), hash.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '+' || c == '/' || c == '=';
  });
  // Digests of 16, 20 and 32 bytes are not multiples of three, so their base64 text must end in
  // padding.
  if (!base64 || hash.empty() || hash.back() != '=') return std::nullopt;
  if (hash.size() == 24) return Form{EVP_md5(), false};
  if (hash.size() == 28) return Form{EVP_sha1(), false};
  if (hash.size() == 44) return Form{EVP_sha256(), false};
  return std::nullopt;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

Outcome Check(const std::string& path, std::int64_t skip, const std::optional<std::string>& hash) {
  if (!hash || hash->empty()) return Outcome::NotAChecksum;
  const auto form = FormOf(*hash);
  if (!form) return Outcome::NotAChecksum;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Outcome::Differs;
  if (skip > 0) in.seekg(skip);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), form->md, nullptr) != 1) return Outcome::Differs;
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and sets the stream's fail state, yet its bytes still
    // count, so they are digested before the loop tests the stream again.
    const auto n = in.gcount();
    if (n > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n)) != 1) return Outcome::Differs;
  }
  if (in.bad()) return Outcome::Differs;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) return Outcome::Differs;
  // Hexadecimal is compared without regard to case; in base64 case carries meaning, so that text
  // must be equal as it stands.
  const bool same = form->hex ? ToHex(digest, size) == Lower(*hash) : ToBase64(digest, size) == *hash;
  return same ? Outcome::Matches : Outcome::Differs;
}

}  // namespace content::MediaChecksum
