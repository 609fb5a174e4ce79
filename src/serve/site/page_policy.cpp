/*
 * Builds the policy header for a page by finding its inline scripts and styles and naming each by
 * the hash of its text. A browser hashes the same text, so the html passed in must be exactly what
 * is served: one changed character in a script and it no longer runs. The two policies differ in
 * where pictures may come from, and in forms and framing.
 */
#include "serve/site/page_policy.hpp"

#include <nettle/base64.h>
#include <nettle/sha2.h>

#include "text/text.hpp"

namespace orvane::serve {

namespace {

// 'sha256-<base64>' of `text`, as a policy names an inline element.
std::string HashSource(std::string_view text) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  // Sized for the raw encoding, 44 characters for a 32-byte digest, with no closing zero; the
  // string below is therefore built with an explicit length.
  char base64[BASE64_ENCODE_RAW_LENGTH(SHA256_DIGEST_SIZE)];
  base64_encode_raw(base64, sizeof digest, digest);
  return "'sha256-" + std::string(base64, sizeof base64) + "'";
}

// Where `tag` ("<script") starts at or after `from`, whatever the case; npos when it does not.
std::size_t FindTag(std::string_view html, std::string_view tag, std::size_t from) {
  for (std::size_t at = html.find('<', from); at != std::string_view::npos;
       at = html.find('<', at + 1)) {
    const std::string_view here = html.substr(at, tag.size());
    // The character after the name must end it, so that "<scripts>" is not taken for "<script"; a
    // tag cut off by the end of the text does not match either.
    const char after = at + tag.size() < html.size() ? html[at + tag.size()] : '\0';
    if (text::SameText(here, tag) && (after == '>' || after == ' ' || after == '\t' ||
                                      after == '\n' || after == '\r' || after == '/')) {
      return at;
    }
  }
  return std::string_view::npos;
}

// The sources of every inline `element` ("script", "style") of `html`, each after a space; 'none'
// when there is none.
std::string InlineSources(std::string_view html, std::string_view element) {
  const std::string open = "<" + std::string(element);
  const std::string close = "</" + std::string(element);
  std::string sources;
  for (std::size_t at = FindTag(html, open, 0); at != std::string_view::npos;
       at = FindTag(html, open, at + 1)) {
    const std::size_t start = html.find('>', at);
    // An element whose tag or end is missing stops the search, and no source is added for it.
    if (start == std::string_view::npos) break;
    const std::size_t end = FindTag(html, close, start + 1);
    if (end == std::string_view::npos) break;
    // Just the text between the tags, line breaks included: "<script>a()</script>" hashes "a()".
    sources += " " + HashSource(html.substr(start + 1, end - start - 1));
    // The search goes on from the closing tag, so a "<script" written inside a script's own text
    // is not taken for another element.
    at = end;
  }
  return sources.empty() ? " 'none'" : sources;
}

}  // namespace

std::string PagePolicy(std::string_view html) {
  return "default-src 'none'; script-src" + InlineSources(html, "script") + "; style-src" +
         InlineSources(html, "style") +
         "; connect-src 'self'; img-src 'self' blob:; base-uri 'none'; form-action 'self'; "
         "frame-ancestors 'self'";
}

// Stricter than PagePolicy: no form may be sent and no page may frame it, and pictures come only
// from data: addresses.
std::string SheetPolicy(std::string_view html) {
  return "default-src 'none'; script-src" + InlineSources(html, "script") + "; style-src" +
         InlineSources(html, "style") +
         "; connect-src 'self'; img-src data:; base-uri 'none'; form-action 'none'; "
         "frame-ancestors 'none'";
}

}  // namespace orvane::serve
