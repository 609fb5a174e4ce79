/*
 * Turns one request into a reply. The method and the target's length are checked before the path
 * is looked at; plain paths are then answered with a fixed text, the page or a call to the
 * renderer. The two uniform paths share the rest: their arguments are gathered into one query,
 * which the renderer draws.
 */
#include "serve/routes.hpp"

namespace orvane::serve {

namespace {

std::shared_ptr<const Reply> Text(int status, std::string_view body) {
  return std::make_shared<const Reply>(TextReply(status, "text/plain; charset=utf-8", body));
}

// "all": 1/0, true/false, yes/no, on/off (a checkbox sends "on"), or empty.
std::optional<bool> Flag(const std::optional<std::string>& value) {
  if (!value || value->empty() || *value == "0" || *value == "false" || *value == "no" ||
      *value == "off") {
    return false;
  }
  if (*value == "1" || *value == "true" || *value == "yes" || *value == "on") return true;
  return std::nullopt;
}

std::optional<int> Scale(const std::optional<std::string>& value) {
  if (!value || value->empty()) return 1;
  // "3" gives '3' - '0' = 3; "04", "10" and "+2" fail the one-character test and give nothing.
  if (value->size() == 1 && (*value)[0] >= '1' && (*value)[0] <= '4') return (*value)[0] - '0';
  return std::nullopt;
}

}  // namespace

std::shared_ptr<const Reply> Route(const Request& request, Renderer& renderer,
                                   std::string_view page) {
  if (request.Method() != "GET" && request.Method() != "HEAD") {
    // Kept non-const until the Allow header is added; the return converts it to a pointer to
    // const.
    auto reply = std::make_shared<Reply>(
        TextReply(405, "text/plain; charset=utf-8", "Only GET and HEAD are answered here\n"));
    reply->headers.emplace_back("Allow", "GET, HEAD");
    return reply;
  }
  if (request.TargetSize() > kMaxTargetSize) return Text(414, "The query is too long\n");

  const std::string_view path = request.Path();
  if (path == "/") {
    return std::make_shared<const Reply>(TextReply(200, "text/html; charset=utf-8", page));
  }
  if (path == "/healthz") return Text(200, "ok\n");
  if (path == "/uniforms") return renderer.UniformList();
  if (path == "/medals") return renderer.MedalList();
  if (path == "/medal.png") return renderer.MedalPicture(request.Argument("code").value_or(""));
  if (path != "/uniform.bmp" && path != "/uniform.png") return Text(404, "Not found\n");

  UniformQuery query;
  query.png = path == "/uniform.png";
  query.id = request.Argument("id").value_or("");
  query.uniform = request.Argument("uniform").value_or("");
  query.medals = request.Argument("medals").value_or("");
  const std::optional<bool> all = Flag(request.Argument("all"));
  const std::optional<int> scale = Scale(request.Argument("scale"));
  // This asks whether the value was understood, not whether it is true: all=0 holds false and
  // passes, all=maybe holds nothing and is refused. When both arguments are bad, only this one is
  // reported.
  if (!all) return Text(400, "all is 1 or 0\n");
  if (!scale) return Text(400, "scale is a whole number from 1 to 4\n");
  query.showAll = *all;
  query.scale = *scale;
  return renderer.Uniform(query);
}

}  // namespace orvane::serve
