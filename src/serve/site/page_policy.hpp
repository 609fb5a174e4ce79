// The Content-Security-Policy of a page whose scripts and styles are all written inside it.
#pragma once

#include <string>
#include <string_view>

namespace orvane::serve {

// A policy that lets `html` run only its own inline <script> and <style> elements, each named by
// the SHA-256 of its text, fetch from its own server, show pictures of its own and blob: pictures,
// and be framed only by pages of its own server. Attributes such as style="..." or onclick="..."
// are not allowed by it: the page sets styles and handlers from its script.
std::string PagePolicy(std::string_view html);

// The keeper's contact sheet's: its own inline scripts and styles, its pictures as data: addresses,
// fetches from its own server only, and framed by no page.
std::string SheetPolicy(std::string_view html);

}  // namespace orvane::serve
