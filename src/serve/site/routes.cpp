/*
 * Answers a request by looking its path up in two fixed tables, one for reads and one for the
 * keeper's writes, and calling the handler beside it. Handle checks the Host first, then the
 * writes, the method, the length of the target and last the reads, so the first check that fails
 * decides the status. Handlers are plain functions that get what they need through a Site bundled
 * for each request. Both forms of the page and the icon are built once, in the constructor, and
 * shared by the requests that follow.
 */
#include "serve/site/routes.hpp"

#include <algorithm>
#include <iterator>
#include <span>

#include "serve/http/gzip.hpp"
#include "serve/http/replies.hpp"
#include "serve/site/keeper_edits.hpp"
#include "serve/site/keeper_gate.hpp"
#include "serve/site/keeper_sheet.hpp"
#include "serve/site/page.hpp"
#include "serve/site/page_policy.hpp"
#include "serve/site/readiness.hpp"
#include "text/json_writer.hpp"
#include "text/text.hpp"
#include "text/yes_no.hpp"

namespace orvane::serve {

using text::JsonWriter;

namespace {

// What the answers of the routes are made from.
struct Site {
  // The Site lives only as long as one Handle call, while its references and pointers lead to what
  // the Routes holds or refers to. Work put off to later must capture those objects, not the Site.
  Renderer& renderer;
  const ClubLists& lists;
  const std::shared_ptr<const Reply>& page;
  const std::shared_ptr<const Reply>& gzippedPage;
  const std::shared_ptr<const Reply>& favicon;
  KeeperSheet* keeper;  // nullptr unless the server was started with --keeper
  // May be nullptr beside a keeper: the sheet's reads are then answered 403.
  const KeeperGate* gate;
  KeeperEdits* edits;  // nullptr unless also with --keeper-writes
};

// A route's handler: composing is work for the server to do off its network threads.
using RouteHandler = Answer (*)(const Request& request, const Site& site);

struct RouteEntry {
  std::string_view path;
  RouteHandler handler;
  std::string_view help;  // for the usage text
};

std::shared_ptr<const Reply> Text(int status, std::string_view body) {
  return std::make_shared<const Reply>(TextReply(status, "text/plain; charset=utf-8", body));
}

// The largest number of pixels a side each picture pixel is drawn with; the page asks /rules.
constexpr int kLargestScale = 4;

// Missing or empty means 1. Otherwise just one digit is taken: "3" gives 3, while "0", "5", "03"
// and "2x" give nullopt, which Picture turns into a 400.
std::optional<int> Scale(const std::optional<std::string>& value) {
  if (!value || value->empty()) return 1;
  // Works on a single character, so kLargestScale has to stay below 10. The message in Picture and
  // the help of /uniform.bmp spell the 4 out and have to follow it.
  if (value->size() == 1 && (*value)[0] >= '1' && (*value)[0] <= '0' + kLargestScale) {
    return (*value)[0] - '0';
  }
  return std::nullopt;
}

Answer Page(const Request& request, const Site& site) {
  return AcceptsGzip(request.Header("Accept-Encoding").value_or("")) ? site.gzippedPage : site.page;
}

Answer Favicon(const Request&, const Site& site) {
  return site.favicon;
}

Answer Health(const Request&, const Site&) {
  return Text(200, "ok\n");
}

Answer Ready(const Request&, const Site& site) {
  datafile::DataFileCache& data = site.renderer.Files().data;
  data.Current();  // a save since the last request shows at once
  return ReadinessReply(ReadinessOf(data.State(), site.renderer.Budget()));
}

// The program's rules that the members' page follows: the words `all` takes for yes, and the
// largest scale.
Answer Rules(const Request&, const Site&) {
  JsonWriter json;
  json.Object().Key("yesWords").Array();
  for (const char* word : text::kYesWords) json.String(word);
  json.End().Key("largestScale").Number(kLargestScale);
  return std::make_shared<const Reply>(
      TextReply(200, "application/json", json.End().Text() + "\n"));
}

// Like any path without a route on a server not started with --keeper; for a request of
// another site, or at a Host not the server's, the gate's refusal.
std::shared_ptr<const Reply> KeeperRefusal(const Request& request, const Site& site) {
  // Callers take a null result as leave to go on. It can only come from the last line, after both
  // pointers were tested, so they use site.keeper without a test of their own.
  if (!site.keeper) return Text(404, "Not found\n");
  if (!site.gate) return Text(403, "The keeper's sheet is not open to this server's clients\n");
  return site.gate->RefusedRead(request);
}

Answer Keeper(const Request& request, const Site& site) {
  if (auto refused = KeeperRefusal(request, site)) return refused;
  return site.keeper->Page(request.Argument("medals").value_or(""));
}

Answer KeeperData(const Request& request, const Site& site) {
  if (auto refused = KeeperRefusal(request, site)) return refused;
  return site.keeper->Data(request.Argument("medals").value_or(""));
}

// Only routed with edits, which come with their gate.
Answer KeeperPreview(const Request& request, const Site& site) {
  if (auto refused = site.gate->RefusedWrite(request)) return refused;
  return site.edits->Preview(request.body);
}

Answer KeeperApply(const Request& request, const Site& site) {
  if (auto refused = site.gate->RefusedWrite(request)) return refused;
  return site.edits->Apply(request.body);
}

Answer KeeperUndo(const Request& request, const Site& site) {
  if (auto refused = site.gate->RefusedWrite(request)) return refused;
  return site.edits->Undo();
}

Answer Uniforms(const Request&, const Site& site) {
  return site.lists.Uniforms();
}

Answer Medals(const Request&, const Site& site) {
  return site.lists.Medals();
}

Answer Medal(const Request& request, const Site& site) {
  // The code is held by value, as the work may run after the request is gone. `lists` is bound to
  // the object the Routes refers to, not to the local Site, so it stays valid after Handle
  // returns.
  return Answer::Later([&lists = site.lists, code = request.Argument("code").value_or("")] {
    return lists.MedalPicture(code);
  });
}

Answer Picture(const Request& request, const Site& site, bool png) {
  UniformQuery query;
  query.png = png;
  query.id = request.Argument("id").value_or("");
  query.uniform = request.Argument("uniform").value_or("");
  query.medals = request.Argument("medals").value_or("");
  const std::optional<bool> all = text::YesNo(request.Argument("all").value_or(""));
  const std::optional<int> scale = Scale(request.Argument("scale"));
  // `all` is tested before the scale, so a request with both wrong is told about `all`.
  if (!all) return Text(400, std::string("all is one of ") + text::kYesNoWords + "\n");
  if (!scale) return Text(400, "scale is a whole number from 1 to 4\n");
  query.showAll = *all;
  query.scale = *scale;
  return site.renderer.Uniform(query);
}

Answer Bmp(const Request& request, const Site& site) {
  return Picture(request, site, false);
}

Answer Png(const Request& request, const Site& site) {
  return Picture(request, site, true);
}

// Paths are matched whole and the first match wins, so a path belongs here once. With edits,
// Handle looks in kWrites first: a path in both tables would then answer POST alone.
constexpr RouteEntry kRoutes[] = {
    {"/", Page, "the members' page, where they compose theirs in a browser"},
    {"/healthz", Health, "ok, for load balancers and monitoring"},
    {"/readyz", Ready,
     "200 while the server can compose from a good data file, else 503 and why (JSON)"},
    {"/uniforms", Uniforms, "the window's caption, the uniforms and the ranks each accepts (JSON)"},
    {"/uniform.bmp", Bmp,
     "?id=..&uniform=..&medals=..&all=1: the uniform as orvane-compose saves it; &scale=2 to 4 "
     "enlarges each pixel to a square"},
    {"/uniform.png", Png, "the same pixels as PNG"},
    {"/medals", Medals, "the medals to pick from, with their pictures' sizes and addresses (JSON)"},
    {"/medal.png", Medal, "?code=..: the picture of one of them"},
    {"/favicon.ico", Favicon, "the desktop program's icon"},
    {"/rules", Rules, "the program's rules the members' page follows (JSON)"},
    {"/keeper", Keeper,
     "with --keeper: the keeper's contact sheet, which draws itself anew when the data file or a "
     "picture changes"},
    {"/keeper.json", KeeperData, "with --keeper: the sheet's data, 304 while nothing changed"},
};

// Answered to POST alone, with a body.
constexpr RouteEntry kWrites[] = {
    {"/keeper/preview", KeeperPreview,
     "the lines of data.ini that the boxes moved on the sheet change, to confirm (JSON)"},
    {"/keeper/apply", KeeperApply,
     "those lines written into data.ini, unless it changed since the sheet was drawn, cannot be "
     "written, or would have more problems"},
    {"/keeper/undo", KeeperUndo, "the last apply undone, unless data.ini changed since"},
};

// The path of an absolute-form target ("http://host/x" is "/x"); any other path as it is.
std::string_view OriginPath(std::string_view path) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (!text::SameText(path.substr(0, scheme.size()), scheme)) continue;
    const std::size_t slash = path.find('/', scheme.size());
    return slash == std::string_view::npos ? "/" : path.substr(slash);
  }
  return path;
}

// The route of a request's path in `table`, absolute-form or not; nullptr for none.
template <std::size_t N>
const RouteEntry* RouteIn(const RouteEntry (&table)[N], std::string_view path) {
  path = OriginPath(path);
  // The comparison is exact: "/uniforms/" and "/Uniforms" find nothing.
  const auto route = std::find_if(std::begin(table), std::end(table),
                                  [&](const RouteEntry& r) { return r.path == path; });
  return route == std::end(table) ? nullptr : route;
}

const RouteEntry* RouteAt(std::string_view path) {
  return RouteIn(kRoutes, path);
}

std::vector<PathHelp> PathsOf(std::span<const RouteEntry> table) {
  std::vector<PathHelp> paths;
  for (const RouteEntry& route : table) paths.push_back({route.path, route.help});
  return paths;
}

std::shared_ptr<const Reply> PostOnly() {
  auto reply = std::make_shared<Reply>(
      TextReply(405, "text/plain; charset=utf-8", "Only POST is answered here\n"));
  reply->headers.emplace_back("Allow", "POST");
  return reply;
}

// True for HTTP/1.1 without the header. HTTP/1.0 did not require it, and a version that does not
// start with "HTTP/1." is not judged here.
bool LacksHost(const Request& request) {
  const std::string_view version = request.version;
  return version.starts_with("HTTP/1.") && version != "HTTP/1.0" && !request.Header("Host");
}

std::shared_ptr<Reply> PageReply(std::string_view page) {
  auto reply = std::make_shared<Reply>(TextReply(200, "text/html; charset=utf-8", page));
  reply->headers.emplace_back("Content-Security-Policy", PagePolicy(page));
  // Asked for again each time, whatever --max-age says: it is small, and a new one shows at once.
  reply->headers.emplace_back("Cache-Control", "no-cache");
  // Caches keep the plain and the compressed page apart.
  reply->headers.emplace_back("Vary", "Accept-Encoding");
  return reply;
}

}  // namespace

std::vector<PathHelp> Routes::Paths() {
  return PathsOf(kRoutes);
}

std::vector<PathHelp> Routes::WritePaths() {
  return PathsOf(kWrites);
}

std::string_view Routes::RouteOf(std::string_view target) {
  const std::string_view path = target.substr(0, target.find('?'));
  const RouteEntry* route = RouteAt(path);
  if (!route) route = RouteIn(kWrites, path);
  // The view comes from the table, not from `target`, so it outlives the target, and the absolute
  // and the plain form of a path give the same text.
  return route ? route->path : std::string_view();
}

// edits_ is set only with a keeper and a gate that allows writes, and is nullptr otherwise. A test
// of edits_ alone therefore vouches for gate_ too, which TakesBody and the write handlers use
// without a test.
Routes::Routes(Renderer& renderer, const ClubLists& lists, std::string_view page,
               KeeperSheet* keeper, const KeeperGate* gate, KeeperEdits* edits)
    : renderer_(renderer),
      lists_(lists),
      keeper_(keeper),
      gate_(gate),
      edits_(keeper && gate && gate->Writes() ? edits : nullptr) {
  page_ = PageReply(page);
  // Made from the same plain text, so both forms carry the same headers, the policy among them;
  // only then is the body replaced by its gzip form and the encoding named.
  auto gzipped = PageReply(page);
  gzipped->head = Gzip(page);
  gzipped->headers.emplace_back("Content-Encoding", "gzip");
  gzippedPage_ = std::move(gzipped);
  // The size is passed along because binary data may hold zero bytes, at which a view made from
  // the pointer alone would stop.
  auto icon = std::make_shared<Reply>(
      TextReply(200, "image/x-icon",
                std::string_view(reinterpret_cast<const char*>(kFaviconIco), kFaviconIcoSize)));
  icon->headers.emplace_back("Cache-Control", "max-age=86400");
  favicon_ = std::move(icon);
}

bool Routes::TakesBody(const Request& head) const {
  // edits_ has to be tested first, since gate_ may be nullptr without it. RefusedWrite gives null
  // for a write it lets through, hence the negation.
  return edits_ && RouteIn(kWrites, head.path) && !gate_->RefusedWrite(head);
}

Answer Routes::Handle(const Request& request) const {
  if (LacksHost(request)) return Text(400, "An HTTP/1.1 request names its Host\n");
  const Site site{renderer_, lists_, page_, gzippedPage_, favicon_, keeper_, gate_, edits_};
  // Comes before the method test below, which would turn a POST away. With edits, a GET of
  // /keeper/apply gets the 405 of PostOnly; without them it goes on to the reads' table and ends
  // as 404.
  if (const RouteEntry* write = edits_ ? RouteIn(kWrites, request.path) : nullptr) {
    if (request.method != "POST") return PostOnly();
    return write->handler(request, site);
  }
  if (request.method != "GET" && request.method != "HEAD") {
    // Without --keeper-writes the writes are not there at all.
    if (RouteIn(kWrites, request.path)) return Text(404, "Not found\n");
    // The method is judged before the path, so a PUT to a path without a route is also 405, not
    // 404.
    return MethodNotAllowedReply();
  }
  if (request.targetSize > kMaxTargetSize) {
    return Text(414, "The query is too long\n");
  }

  const RouteEntry* route = RouteAt(request.path);
  if (!route) return Text(404, "Not found\n");
  return route->handler(request, site);
}

}  // namespace orvane::serve
