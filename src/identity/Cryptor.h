#pragma once
// The legacy preference format, read only: entry names are the SHA-1 of the salted name in
// lowercase hexadecimal, values are Base64 of AES-256-ECB (PKCS7) ciphertext of the UTF-8 text.
// Nothing ever writes this format.
#include <stdexcept>
#include <string>

namespace identity::Cryptor {

// A legacy value that does not decode (bad Base64, wrong key or padding).
class DecryptException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// 40 lowercase hexadecimal characters.
std::string Hash(const std::string& text);
// "" for empty text; DecryptException when the text is not a value made with key.
std::string Decrypt(const std::string& text, const std::string& key);

}  // namespace identity::Cryptor
