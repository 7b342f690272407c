/*
 * Compares and lower-cases texts by the rules of the selected interface language, using ICU. Both
 * functions ask for the language code anew on each call, so a change of language takes effect at
 * the next call. The collator is kept in function statics without a lock, so calls must stay on
 * one thread.
 */
#include "app/CultureCompare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

#include "engine/localization/Localization.h"

namespace app::CultureCompare {

namespace {

// The interface locale, never the process's POSIX locale: its collation is code-point order.
std::string LocaleCode() {
  if (const engine::Locale* locale = engine::Localization::SelectedLocale()) return locale->code;
  return engine::Localization::kFallbackCode;
}

// Rebuilds the collator only when the code changes. A root collator used as a fallback is stored
// under the requested code too, so a failing language is not tried again at each comparison. The
// static keeps ownership, and a later call with another code destroys the returned object.
icu::Collator* CollatorFor(const std::string& code) {
  static std::string cachedCode;
  static std::unique_ptr<icu::Collator> cached;
  if (!cached || cachedCode != code) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::forLanguageTag(code, status), status));
    if (U_FAILURE(status) || !made) {
      status = U_ZERO_ERROR;
      made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
      if (U_FAILURE(status)) made.reset();
    }
    cached = std::move(made);
    cachedCode = code;
  }
  return cached.get();
}

}  // namespace

int Compare(const std::string& a, const std::string& b) {
  if (icu::Collator* collator = CollatorFor(LocaleCode())) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = collator->compareUTF8(a, b, status);
    if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
  }
  // Without a usable collator the order falls back to plain byte order.
  return a.compare(b);
}

std::string ToLower(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(LocaleCode(), status);
  if (U_FAILURE(status)) locale = icu::Locale::getRoot();
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower(locale).toUTF8String(out);
  return out;
}

}  // namespace app::CultureCompare
