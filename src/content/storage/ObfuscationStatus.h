#pragma once
// How an experience's stored files are kept: plain, or behind the 128-byte head pad.
namespace content::ObfuscationHelper {

// Stored in the catalogue as its number; any number other than 1 counts as unpadded.
enum class ObfuscationStatus : int { None = 0, PaddingObfuscation = 1 };

}  // namespace content::ObfuscationHelper
