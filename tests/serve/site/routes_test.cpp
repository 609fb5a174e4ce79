// What the server answers at each path of its routes table, and to requests it refuses: each
// request asked of the routes in process, its answer sent as the server sends it (the work done
// when the answer is work, 304 for a tag the request names, no body for HEAD).
#include "serve/site/routes.hpp"

#include <gtest/gtest.h>
#include <microhttpd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/bitmap.hpp"
#include "serve/http/replies.hpp"
#include "serve/site/keeper_gate.hpp"
#include "serve/site/keeper_sheet.hpp"
#include "serve/site/page.hpp"
#include "text/text.hpp"

namespace orvane::serve {
namespace {

using namespace std::literals;

// The servers the cases are asked of, all over the sample data: one as members use it, one
// started with --keeper, and one whose memory budget holds no uniform's work.
enum class Server { Public, Keeper, Crowded };

// Replaced by the ETag a GET of the same target answers, in the headers sent and expected.
constexpr std::string_view kItsTag = "{tag}";
// Any value, as long as the header is sent.
constexpr std::string_view kSent = "{sent}";

// A header of the answer: its value, or nullopt when it must not be sent.
struct Field {
  // Looked up through Received::Values, so its letter case does not matter.
  std::string_view name;
  // A value equal to kSent asks that the header is sent exactly once, whatever it says. One that
  // holds kItsTag is compared after the tag has been put in its place.
  std::optional<std::string_view> value;
};

// The kind decides which members ExpectBody looks at: size counts for Starting, width and height
// for Picture. A Body left at its defaults expects an empty body, but for HEAD and 304 the test
// expects none without looking here.
struct Body {
  enum class Kind { Exactly, Starting, Picture };
  Kind kind = Kind::Exactly;
  std::string text;  // the whole body, how it starts, or the picture's signature
  std::optional<std::size_t> size = std::nullopt;
  int width = 0, height = 0;
};

Body Exactly(std::string text) {
  return {Body::Kind::Exactly, std::move(text)};
}
Body Starting(std::string start, std::optional<std::size_t> size = std::nullopt) {
  return {Body::Kind::Starting, std::move(start), size};
}
// Objects at namespace scope in one file are made in the order they are defined, so the strings
// the table uses have to stand before anything that reads them while the program starts.
const std::string kBmp = "BM", kPng = "\x89PNG\r\n\x1a\n";
// The signature and the size in the file's own header are checked, not the pixels.
Body Picture(std::string signature, int width, int height) {
  return {Body::Kind::Picture, std::move(signature), std::nullopt, width, height};
}

// The defaults describe a plain GET over HTTP/1.1 that names its Host, asked of the public site
// and answered with 200, so a row states what differs. The rows use designated initializers, which
// C++ accepts in declaration order only: moving a member here breaks them.
struct Case {
  // Also the name of the test, so it has to be unique and made of letters, digits and underscores,
  // as GoogleTest demands of parameter names.
  std::string_view name;
  std::string target;  // as sent, its query percent-encoded
  std::string_view method = "GET";
  std::string_view version = "HTTP/1.1";
  bool host = true;  // whether it names its Host
  // These are views, as are the fields below, so a row has to give them text that outlives the
  // table: a literal or a constant of this file.
  std::vector<std::pair<std::string_view, std::string_view>> headers = {};  // and these
  Server server = Server::Public;
  int status = 200;
  std::vector<Field> fields = {};
  Body body = {};
};

// GoogleTest finds this by its name and signature and uses it to print the parameter. The target
// is cut to 80 characters because some rows pad theirs to the longest size allowed and beyond.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.method << " " << c.target.substr(0, 80) << " " << c.version;
}

const std::string kPlainText = "text/plain; charset=utf-8";
// Already percent-encoded, as a target needs it. SentRequest decodes it to the id "FA X" and the
// uniform "Fleet Dress".
const std::string kSampleUniform = "id=FA%20X&uniform=Fleet%20Dress";

// Compared byte for byte, order and spaces included, so a change to the names, ranks or caption of
// the sample data has to be made here too. The keeper's and the crowded site are expected to give
// the same text.
const std::string kUniformsJson =
    "{\"caption\": \"Orvane Uniforms - 2026-12-16 (ver 1.0)\", "
    "\"uniforms\": [\"Fleet Dress\", \"Fleet Service\", \"Marine Field\"], "
    "\"ranks\": {\"Fleet Dress\": [\"ens\", \"lt\", \"cdr\", \"capt\", \"fa\"], "
    "\"Fleet Service\": [\"ens\", \"lt\", \"cdr\", \"capt\", \"fa\"], "
    "\"Marine Field\": [\"pvt\", \"sgt\", \"maj\", \"col\"]}, "
    "\"rankNames\": {\"ens\": \"Ensign\", \"lt\": \"Lieutenant\", \"cdr\": \"Commander\", "
    "\"capt\": \"Captain\", \"fa\": \"Fleet Admiral\", "
    "\"pvt\": \"Private\", \"sgt\": \"Sergeant\", \"maj\": \"Major\", \"col\": \"Colonel\"}}\n";

// In the data file's order, named where [MedalNames] names them; every sample medal is 28 x 40.
const std::string kMedalsJson =
    "{\"medals\": ["
    "{\"code\": \"mom\", \"width\": 28, \"height\": 40, "
    "\"picture\": \"medal.png?code=mom\"}, "
    "{\"code\": \"valor\", \"name\": \"Medal of Valor\", \"width\": 28, \"height\": 40, "
    "\"picture\": \"medal.png?code=valor\"}, "
    "{\"code\": \"svc\", \"name\": \"Service Ribbon\", \"width\": 28, \"height\": 40, "
    "\"picture\": \"medal.png?code=svc\"}, "
    "{\"code\": \"service\", \"name\": \"Fleet Service Medal\", \"width\": 28, \"height\": 40, "
    "\"picture\": \"medal.png?code=service\"}, "
    "{\"code\": \"campaign\", \"name\": \"Campaign Medal\", \"width\": 28, \"height\": 40, "
    "\"picture\": \"medal.png?code=campaign\"}, "
    "{\"code\": \"merit\", \"name\": \"Merit Medal\", \"width\": 28, \"height\": 40, "
    "\"picture\": \"medal.png?code=merit\"}, "
    "{\"code\": \"wound\", \"name\": \"Wound Badge\", \"width\": 28, \"height\": 40, "
    "\"picture\": \"medal.png?code=wound\"}, "
    "{\"code\": \"lsc\", \"name\": \"Long Service Clasp\", \"width\": 28, \"height\": 40, "
    "\"picture\": \"medal.png?code=lsc\"}]}\n";

// Ten bytes with the line break, which is the Content-Length that HeadWithoutRoute expects.
const std::string kNotFound = "Not found\n";
const std::string kTooLong = "The query is too long\n";
const std::string kBadScale = "scale is a whole number from 1 to 4\n";
const std::string kBadAll = "all is one of yes/no, y/n, true/false, on/off, 1/0, or x for yes\n";

// The page's answer, plain or compressed: never kept without asking again.
std::vector<Field> PageFields(std::optional<std::string_view> encoding) {
  // The encoding is passed on as it is: nullopt then asks that no Content-Encoding is sent. As the
  // page has no ETag, If-None-Match has nothing to match, and PageWithoutTagForAnyTag expects the
  // whole page even for "*".
  return {{"Content-Type", "text/html; charset=utf-8"},
          {"Cache-Control", "no-cache"},
          {"Vary", "Accept-Encoding"},
          {"Content-Security-Policy", kSent},
          {"Content-Encoding", encoding},
          {"ETag", std::nullopt}};
}

Body ThePage() {
  // The start and the length are compared here; TheGzippedPageInflatesToThePage compares the whole
  // text.
  return Starting("<!DOCTYPE html>", std::strlen(kPageHtml));
}

// A text answer that is no answer to keep.
std::vector<Field> TextFields(std::string_view type = kPlainText) {
  return {{"Content-Type", type}, {"ETag", std::nullopt}, {"Cache-Control", std::nullopt}};
}

// An answer made from the club's files: asked about again each time, its tag telling a change.
std::vector<Field> TaggedFields(std::string_view type) {
  // The tag's value depends on the files, so it is just asked to be there once. The rows that
  // revalidate compare the value itself.
  return {{"Content-Type", type}, {"ETag", kSent}, {"Cache-Control", "no-cache"}};
}

std::vector<Field> NotModifiedFields(std::string_view cacheControl = "no-cache") {
  // The tag is compared with the one an earlier GET gave, and Answered does that GET only for a
  // row whose request headers hold kItsTag. A row that sends "*" would compare with an empty tag,
  // which is why UniformsNotModifiedForAnyTag lists no fields.
  return {{"Content-Type", std::nullopt}, {"ETag", kItsTag}, {"Cache-Control", cacheControl}};
}

// Fields are added, not replaced. Naming a header that is already in the list with another value
// would leave two expectations that cannot both hold.
std::vector<Field> Plus(std::vector<Field> fields, std::initializer_list<Field> more) {
  fields.insert(fields.end(), more);
  return fields;
}

std::vector<Field> SampleUniformFields(std::string_view type, std::string_view fileName) {
  return Plus(TaggedFields(type),
              {{"Content-Disposition", fileName}, {"Orvane-Notices", std::nullopt}});
}

// The size is that of the whole target, not of the padding. "/uniform.bmp?id=" has 16 bytes, so a
// size of 16 + 65 * 1024 leaves an id of 65 KiB.
std::string Padded(std::string target, std::size_t size) {
  target.resize(size, 'x');
  return target;
}

// Called for the parameters of RoutesTest and again by RoutesTableTest, building a new table each
// time. The views in the rows must therefore not refer to the strings local to this function; the
// targets and body texts are copied into the row.
std::vector<Case> Cases() {
  // The sample picture is 400 x 300. With three bytes a pixel a row takes 1200 bytes, and 300 rows
  // with the 54 bytes of header make the 360054 expected of the BMP. At scale=2 it is 2400 * 600 +
  // 54 = 1440054.
  const std::string bmp = "/uniform.bmp?" + kSampleUniform, png = "/uniform.png?" + kSampleUniform;
  // The file name comes from the id: the space of "FA X" is expected as an underscore.
  const auto bmpFields = SampleUniformFields("image/bmp", "inline; filename*=UTF-8''FA_X.bmp");
  const auto pngFields = SampleUniformFields("image/png", "inline; filename*=UTF-8''FA_X.png");
  // The members' page, asked with one header more (or none).
  const auto page = [](std::string_view name, std::pair<std::string_view, std::string_view> header,
                       bool gzipped = false) {
    // A compressed body is recognised by its first three bytes, the gzip signature and the number
    // of the deflate method; its length is left open.
    Case c{.name = name,
           .target = "/",
           .fields = PageFields(gzipped ? std::optional("gzip"sv) : std::nullopt),
           .body = gzipped ? Starting("\x1f\x8b\x08") : ThePage()};
    // The first row passes an empty pair, which means no further header.
    if (!header.first.empty()) c.headers.push_back(header);
    return c;
  };
  // A refusal in plain text: no answer to keep.
  const auto refused = [](std::string_view name, std::string target, int status,
                          std::string_view text) {
    return Case{.name = name,
                .target = std::move(target),
                .status = status,
                .fields = TextFields(),
                .body = Exactly(std::string(text))};
  };
  const auto notAllowed = [&](std::string_view name, std::string_view method, std::string target) {
    // The method is judged before the route, so PATCH of /nothing is expected to give this 405 and
    // not a 404. A missing Host comes earlier still: HostBeforeMethod expects 400 for a POST.
    Case c = refused(name, std::move(target), 405, "Only GET and HEAD are answered here\n");
    c.method = method;
    c.fields.push_back({"Allow", "GET, HEAD"});
    return c;
  };
  // Asked again with the tag a GET of the same target answers.
  const auto notModified = [](std::string_view name, std::string target,
                              Server server = Server::Public,
                              std::string_view cacheControl = "no-cache") {
    // The placeholder is sent as the whole header. Answered first asks for the same target on the
    // same server and puts the tag it got in its place.
    return Case{.name = name,
                .target = std::move(target),
                .headers = {{"If-None-Match", kItsTag}},
                .server = server,
                .status = 304,
                .fields = NotModifiedFields(cacheControl)};
  };
  // The window's error for the form's field it is about.
  const auto withoutPicture = [](std::string_view name, std::string target,
                                 std::string_view message, std::string_view field) {
    // The message and the field go into the JSON as they are, without escaping, so they must hold
    // no quote or backslash.
    return Case{.name = name,
                .target = std::move(target),
                .status = 422,
                .fields = TextFields("application/json"),
                .body = Exactly("{\"kind\": \"error\", \"message\": \"" + std::string(message) +
                                "\", \"field\": \"" + std::string(field) + "\"}\n")};
  };
  // Several rows break two rules at once to fix which refusal wins: a missing Host before the
  // method, the method before the route, a target that is too long before the route, and a bad all
  // before a bad scale. The two targets padded around Routes::kMaxTargetSize fix the limit: that
  // size is answered, and one byte more gives 414.
  std::vector<Case> cases = {
      // The routes.
      page("Page", {}),
      page("PageGzipped", {"Accept-Encoding", "br;q=1.0, GZIP;q=0.5"}, true),
      page("PageGzippedForAnyEncoding", {"Accept-Encoding", "*"}, true),
      page("PagePlainWhenGzipIsRefused", {"Accept-Encoding", "deflate, gzip;q=0"}),
      {.name = "Uniforms",
       .target = "/uniforms",
       .fields = TaggedFields("application/json"),
       .body = Exactly(kUniformsJson)},
      {.name = "Bmp",
       .target = bmp,
       .fields = Plus(bmpFields, {{"Content-Length", "360054"}}),
       .body = Picture(kBmp, 400, 300)},
      {.name = "BmpEnlarged",
       .target = bmp + "&scale=2",
       .fields = {{"Content-Type", "image/bmp"}, {"Content-Length", "1440054"}},
       .body = Picture(kBmp, 800, 600)},
      {.name = "Png", .target = png, .fields = pngFields, .body = Picture(kPng, 400, 300)},
      {.name = "PngEnlarged", .target = png + "&scale=3", .body = Picture(kPng, 1200, 900)},
      {.name = "PngOfAnEmptyScale", .target = png + "&scale=", .body = Picture(kPng, 400, 300)},
      {.name = "PngShowingAll", .target = png + "&all=x", .body = Picture(kPng, 400, 300)},
      {.name = "ArgumentNamesInAnyCase",
       .target = "/uniform.bmp?ID=FA%20X&Uniform=Fleet%20Dress",
       .fields = bmpFields,
       .body = Picture(kBmp, 400, 300)},
      {.name = "TheFirstArgumentOfAName",
       .target = "/uniform.bmp?id=FA%20X&id=zz%20Y&uniform=Fleet%20Dress&all=1&all=maybe",
       .fields = bmpFields,
       .body = Picture(kBmp, 400, 300)},
      {.name = "NoticesBesideThePicture",
       .target = png + "&medals=%5Bnosuch%5D%5Bvalor%5Dx2",
       // {"fallbackCodes": ["nosuch"], "countsIgnored": [{"code": "valor", "count": 2}],
       //  "medalsOutside": 0, "medalsCut": 0}, encoded for a header.
       .fields = {{"Orvane-Notices",
                   "%7B%22fallbackCodes%22%3A%20%5B%22nosuch%22%5D%2C%20%22countsIgnored%22%3A%20"
                   "%5B%7B%22code%22%3A%20%22valor%22%2C%20%22count%22%3A%202%7D%5D%2C%20"
                   "%22medalsOutside%22%3A%200%2C%20%22medalsCut%22%3A%200%7D"}},
       .body = Picture(kPng, 400, 300)},
      withoutPicture("OutcomeWithoutPicture", "/uniform.png?id=&uniform=Fleet%20Dress",
                     "No ID Line Specified", "id"),
      withoutPicture("OutcomeOfAnUnknownUniform", "/uniform.bmp?id=FA%20X&uniform=Nothing",
                     "Error in Division Type", "uniform"),
      {.name = "Medals",
       .target = "/medals",
       .fields = TaggedFields("application/json"),
       .body = Exactly(kMedalsJson)},
      {.name = "MedalPicture",
       .target = "/medal.png?code=valor",
       .fields = TaggedFields("image/png"),
       .body = Picture(kPng, 28, 40)},
      {.name = "MedalCodeInAnyCase",
       .target = "/medal.png?code=VALOR",
       .fields = TaggedFields("image/png"),
       .body = Picture(kPng, 28, 40)},
      {.name = "UnknownMedal",
       .target = "/medal.png?code=nosuch",
       .status = 404,
       .fields = TextFields(),
       .body = Exactly("No such medal\n")},
      {.name = "MedalWithoutCode",
       .target = "/medal.png?code=",
       .status = 404,
       .fields = TextFields(),
       .body = Exactly("No such medal\n")},
      {.name = "Favicon",
       .target = "/favicon.ico",
       .fields = {{"Content-Type", "image/x-icon"},
                  {"Cache-Control", "max-age=86400"},
                  {"ETag", std::nullopt}},
       .body = Starting("\0\0\1\0"s, kFaviconIcoSize)},
      {.name = "Health",
       .target = "/healthz",
       .fields = Plus(TextFields(), {{"Content-Length", "3"}}),
       .body = Exactly("ok\n")},
      {.name = "Ready",
       .target = "/readyz",
       .fields = {{"Content-Type", "application/json"},
                  {"Cache-Control", "no-store"},
                  {"ETag", std::nullopt}},
       .body = Exactly("{\"ready\": true}\n")},
      {.name = "Rules",
       .target = "/rules",
       .fields = TextFields("application/json"),
       .body = Exactly("{\"yesWords\": [\"yes\", \"y\", \"true\", \"on\", \"1\", \"x\"], "
                       "\"largestScale\": 4}\n")},
      refused("KeeperWithoutTheSwitch", "/keeper", 404, kNotFound),
      refused("KeeperDataWithoutTheSwitch", "/keeper.json", 404, kNotFound),
      refused("KeeperWithAQueryWithoutTheSwitch", "/keeper?x=1", 404, kNotFound),
      {.name = "Keeper",
       .target = "/keeper",
       .server = Server::Keeper,
       .fields = {{"Content-Type", "text/html; charset=utf-8"},
                  {"ETag", kSent},
                  {"Cache-Control", "private, no-cache"},
                  {"Content-Security-Policy", kSent}},
       .body = Starting("<!DOCTYPE html>")},
      {.name = "KeeperData",
       .target = "/keeper.json",
       .server = Server::Keeper,
       .fields = {{"Content-Type", "application/json"},
                  {"ETag", kSent},
                  {"Cache-Control", "private, no-cache"}},
       .body = Starting("{")},
      {.name = "MembersAnswersWithTheKeeper",
       .target = "/uniforms",
       .server = Server::Keeper,
       .fields = TaggedFields("application/json"),
       .body = Exactly(kUniformsJson)},

      // Targets in absolute form.
      {.name = "AbsoluteForm",
       .target = "http://a.example/uniforms",
       .body = Exactly(kUniformsJson)},
      {.name = "AbsoluteFormOfHttpsWithAPort",
       .target = "HTTPS://a.example:8080/uniforms",
       .body = Exactly(kUniformsJson)},
      {.name = "AbsoluteFormWithoutAPath", .target = "http://a.example", .body = ThePage()},
      {.name = "AbsoluteFormWithAQuery",
       .target = "http://a.example/uniform.png?" + kSampleUniform,
       .body = Picture(kPng, 400, 300)},
      refused("AbsoluteFormWithoutARoute", "http://a.example/nothing", 404, kNotFound),

      // Requests refused.
      {.name = "Http11WithoutHost",
       .target = "/uniforms",
       .host = false,
       .status = 400,
       .fields = TextFields(),
       .body = Exactly("An HTTP/1.1 request names its Host\n")},
      {.name = "HostBeforeMethod",
       .target = "/uniforms",
       .method = "POST",
       .host = false,
       .status = 400,
       .body = Exactly("An HTTP/1.1 request names its Host\n")},
      {.name = "Http10WithoutHost",
       .target = "/uniforms",
       .version = "HTTP/1.0",
       .host = false,
       .body = Exactly(kUniformsJson)},
      notAllowed("PostRefused", "POST", "/uniform.bmp"),
      notAllowed("PutRefused", "PUT", "/uniforms"),
      notAllowed("DeleteRefused", "DELETE", "/"),
      notAllowed("MethodBeforeRoute", "PATCH", "/nothing"),
      {.name = "TargetOfTheLongestSize",
       .target = Padded("/healthz?x=", Routes::kMaxTargetSize),
       .body = Exactly("ok\n")},
      refused("TargetTooLong", Padded("/healthz?x=", Routes::kMaxTargetSize + 1), 414, kTooLong),
      refused("QueryTooLong", Padded("/uniform.bmp?id=", 16 + 65 * 1024), 414, kTooLong),
      refused("TooLongBeforeRoute", Padded("/nothing?x=", Routes::kMaxTargetSize + 1), 414,
              kTooLong),
      refused("NoRoute", "/nothing", 404, kNotFound),
      refused("RoutesMatchWholePaths", "/uniforms/", 404, kNotFound),
      refused("RoutesMatchInTheirLetterCase", "/Healthz", 404, kNotFound),
      refused("ScaleTooLarge", bmp + "&scale=5", 400, kBadScale),
      refused("ScaleTooSmall", png + "&scale=0", 400, kBadScale),
      refused("ScaleNotANumber", bmp + "&scale=x", 400, kBadScale),
      refused("ScaleOfTwoDigits", png + "&scale=11", 400, kBadScale),
      refused("AllThatMeansNothing", bmp + "&all=maybe", 400, kBadAll),
      refused("AllToldBeforeScale", png + "&all=maybe&scale=9", 400, kBadAll),
      {.name = "Busy",
       .target = png,
       .server = Server::Crowded,
       .status = 503,
       .fields = {{"Retry-After", "1"}, {"Content-Type", kPlainText}, {"ETag", std::nullopt}},
       .body = Exactly("The server is busy; try again shortly\n")},
      {.name = "ListsWhileBusy",
       .target = "/uniforms",
       .server = Server::Crowded,
       .body = Exactly(kUniformsJson)},

      // Revalidations and HEAD.
      notModified("BmpNotModified", bmp),
      {.name = "PngNotModifiedForOneOfItsTags",
       .target = png,
       .headers = {{"If-None-Match", "\"other\", W/{tag}"}},
       .status = 304,
       .fields = NotModifiedFields()},
      {.name = "PngForAnotherTag",
       .target = png,
       .headers = {{"If-None-Match", "\"other\""}},
       .fields = {{"ETag", kSent}},
       .body = Picture(kPng, 400, 300)},
      notModified("UniformsNotModified", "/uniforms"),
      {.name = "UniformsNotModifiedForAnyTag",
       .target = "/uniforms",
       .headers = {{"If-None-Match", "*"}},
       .status = 304},
      notModified("MedalsNotModified", "/medals"),
      notModified("MedalPictureNotModified", "/medal.png?code=valor"),
      notModified("KeeperNotModified", "/keeper", Server::Keeper, "private, no-cache"),
      notModified("KeeperDataNotModified", "/keeper.json", Server::Keeper, "private, no-cache"),
      page("PageWithoutTagForAnyTag", {"If-None-Match", "*"}),
      {.name = "HeadOfBmp",
       .target = bmp,
       .method = "HEAD",
       .fields = {{"Content-Type", "image/bmp"}, {"ETag", kSent}, {"Content-Length", "360054"}}},
      {.name = "HeadOfHealth",
       .target = "/healthz",
       .method = "HEAD",
       .fields = {{"Content-Type", kPlainText}, {"Content-Length", "3"}}},
      {.name = "HeadWithoutRoute",
       .target = "/nothing",
       .method = "HEAD",
       .status = 404,
       .fields = {{"Content-Length", "10"}}},
      {.name = "HeadNotModified",
       .target = png,
       .method = "HEAD",
       .headers = {{"If-None-Match", kItsTag}},
       .status = 304,
       .fields = NotModifiedFields()},
  };
  return cases;
}

// A site over the sample data, as orvane-serve makes it.
struct Site {
  // Given to the renderer as its cache size, and used again to size the crowded site's budget,
  // which is this plus 64 KiB.
  static constexpr std::size_t kCacheBytes = 16u << 20;
  // Members are made in the order they are declared, whatever this list says: the renderer exists
  // before the keeper's sheet takes its files, and the gate before the routes take its address.
  Site(bool keeper, std::size_t budgetBytes)
      : budget(budgetBytes),
        keeperSheet(keeper ? std::make_unique<KeeperSheet>(renderer.Files(), budget, "keeper.json")
                           : nullptr),
        routes(renderer, lists, kPageHtml, keeperSheet.get(), &gate) {}
  // Declared first because the renderer and the keeper's sheet are given it. It is then also
  // destroyed last.
  MemoryBudget budget;
  Renderer renderer{ORVANE_SAMPLE_DIR "/data.ini", ORVANE_SAMPLE_DIR, kCacheBytes, budget};
  const ClubLists lists{renderer.Files()};
  // Null on a site without the keeper. The routes are given that null pointer, and the rows named
  // WithoutTheSwitch expect 404 from them.
  const std::unique_ptr<KeeperSheet> keeperSheet;
  // The Host the cases name, as if the server listened there.
  const KeeperGate gate{{"a.example"}, ""};
  // Declared last, since it is built from the renderer, the lists, the sheet and the gate, and so
  // it goes before them when the site is destroyed.
  const Routes routes;
};

// Turns "FA%20X" into "FA X". A plus sign stays a plus sign. After a percent sign with two
// characters behind it std::stoi expects hexadecimal digits and throws when the first is none, so
// the targets in the table have to be well encoded.
std::string Decoded(std::string_view encoded) {
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    // Two characters have to follow the percent sign; for "%20" at the very end, i + 2 is 2 and
    // the size 3. A shorter rest is copied as it stands.
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      decoded += static_cast<char>(std::stoi(std::string(encoded.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      decoded += encoded[i];
    }
  }
  return decoded;
}

// A request as the server reads it from its target and headers: the query's arguments decoded.
class SentRequest {
 public:
  SentRequest(std::string_view method, std::string_view version, std::string_view target,
              std::vector<std::pair<std::string, std::string>> headers)
      : headers_(std::move(headers)) {
    // Without a question mark this is npos, and the path below is then the whole target.
    const std::size_t query = target.find('?');
    request_.method = method;
    request_.version = version;
    request_.path = target.substr(0, query);
    // Counted as sent, with the query and before decoding. The padded /healthz targets have a path
    // of only 8 bytes, so their length shows nowhere else.
    request_.targetSize = target.size();
    for (std::string_view rest = query == target.npos ? "" : target.substr(query + 1);
         !rest.empty();) {
      const std::string_view argument = rest.substr(0, rest.find('&'));
      // The last argument has no ampersand behind it, so its size plus one would go past the end,
      // and remove_prefix must not be given more than is left.
      rest.remove_prefix(std::min(rest.size(), argument.size() + 1));
      // The argument is split before it is decoded, so an encoded equals sign or ampersand stays
      // part of the name or value. An argument without an equals sign gets an empty value.
      const std::size_t equals = argument.find('=');
      arguments_.emplace_back(Decoded(argument.substr(0, equals)),
                              equals == argument.npos ? "" : Decoded(argument.substr(equals + 1)));
    }
    // The request is filled once arguments_ is complete, not while that vector still grows and
    // moves its strings.
    for (const auto& [name, value] : arguments_) request_.arguments.emplace_back(name, value);
    for (const auto& [name, value] : headers_) request_.headers.push_back({name, value});
  }
  // Not copied, so that request_ stays together with the strings in arguments_ and headers_ it was
  // filled from.
  SentRequest(const SentRequest&) = delete;
  SentRequest& operator=(const SentRequest&) = delete;

  const Request& Get() const { return request_; }

 private:
  std::vector<std::pair<std::string, std::string>> arguments_, headers_;
  Request request_;
};

// What a client receives.
struct Received {
  // Stays 0 when Exchange ends without a response. No row expects 0, so that shows as a failure.
  int status = 0;
  // A list of pairs rather than a map, so that a header sent twice is seen twice.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The values of a header, in any letter case.
  std::vector<std::string> Values(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
      if (text::SameText(key, name)) values.push_back(value);
    }
    return values;
  }
};

// libmicrohttpd calls this for the headers of the response, with the Received that Exchange passed
// as the first argument. MHD_YES asks it to go on to the next one. A header without a value is
// kept as an empty one.
MHD_Result CollectHeader(void* into, MHD_ValueKind, const char* name, const char* value) {
  static_cast<Received*>(into)->headers.emplace_back(name, value ? value : "");
  return MHD_YES;
}

// The body as it is sent: its head, then its rows, enlarged as they go out.
std::string BodyOf(const Reply& reply) {
  std::string body(reply.head.begin(), reply.head.end());
  std::vector<std::uint8_t> row, chunk(16 * 1024);
  // The offset into the enlarged rows is what the body already holds beyond its head, so each
  // chunk continues where the last one ended, until nothing is read. The row buffer is handed in
  // again for each chunk.
  while (const std::size_t n =
             imaging::ReadEnlarged(reply.rows, reply.enlargement, body.size() - reply.head.size(),
                                   chunk.data(), chunk.size(), row)) {
    body.append(reinterpret_cast<const char*>(chunk.data()), n);
  }
  return body;
}

// What the server sends for a request, as it decides it: the work done unless the reply known
// without it answers, then the reply whole, its head alone for HEAD, or 304 for a tag named.
Received Exchange(const Routes& routes, const Request& request) {
  const bool head = request.method == "HEAD";
  const std::string_view ifNoneMatch = request.Header("If-None-Match").value_or("");
  Answer answer = routes.Handle(request);
  // An answer that still needs work may already carry a reply. If HowSent can decide from that, as
  // for a tag that matches, the work is not run; otherwise its result takes the place of the
  // answer.
  if (answer.status == Answer::Status::Later &&
      !(answer.reply && HowSent(*answer.reply, head, ifNoneMatch))) {
    answer = answer.work();
  }
  // The result is used without a check, so ReplyOf has to give a reply for a busy answer too; the
  // Busy row expects its 503 and its text.
  const std::shared_ptr<const Reply> reply = ReplyOf(answer);
  Received received;
  const std::optional<Sent> how = HowSent(*reply, head, ifNoneMatch);
  if (!how) return received;
  // The zero duration goes with the no-cache that TaggedFields expects.
  MHD_Response* response = ResponseOf(reply, *how, CacheControlFor(std::chrono::seconds(0)));
  if (!response) return received;
  // CollectHeader copies names and values into strings, because the response they belong to is
  // released right after.
  MHD_get_response_headers(response, &CollectHeader, &received);
  MHD_destroy_response(response);
  // The reply keeps its own status even when its tag matches, so the 304 has to come from how it
  // is sent.
  received.status = *how == Sent::NotModified ? 304 : reply->status;
  if (*how != Sent::NotModified) {
    // The library works out this header itself when it sends, so it is not among those collected
    // and is added from the reply's size. HEAD gets it too, which is how HeadOfBmp sees 360054
    // with an empty body. A 304 goes without it.
    received.headers.emplace_back("Content-Length", std::to_string(reply->BodySize()));
  }
  if (*how == Sent::Whole) received.body = BodyOf(*reply);
  return received;
}

// The width and height a BMP or PNG file says it is.
std::pair<long, long> PictureSize(std::string_view file) {
  // Puts together four bytes in either order. 400 is 0x190: a BMP holds it as 90 01 00 00 and a
  // PNG as 00 00 01 90, and both give 0x90 + (0x01 << 8) = 144 + 256.
  const auto number = [&](std::size_t at, bool bigEndian) {
    long value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      // The cast keeps a byte such as 0x90 positive; where char is signed, it would otherwise set
      // all the higher bits of the value.
      value |= long{static_cast<unsigned char>(file[at + i])} << 8 * (bigEndian ? 3 - i : i);
    }
    return value;
  };
  // BMP holds the width at byte 18 and the height at 22, PNG in its IHDR chunk at 16 and 20. The
  // sizes asked for are where the four bytes of the height end: 26 and 24.
  if (file.size() >= 26 && file.starts_with(kBmp)) return {number(18, false), number(22, false)};
  if (file.size() >= 24 && file.starts_with(kPng) && file.substr(12, 4) == "IHDR") {
    return {number(16, true), number(20, true)};
  }
  // No row expects a negative size, so a body that is neither kind fails the comparison instead of
  // being read past its end.
  return {-1, -1};
}

void ExpectBody(const Received& got, const Body& body) {
  switch (body.kind) {
    case Body::Kind::Exactly:
      EXPECT_EQ(got.body, body.text);
      break;
    case Body::Kind::Starting:
      // A body shorter than the expected start gives a shorter substring, which fails the
      // comparison without throwing.
      EXPECT_EQ(got.body.substr(0, body.text.size()), body.text);
      if (body.size) {
        EXPECT_EQ(got.body.size(), *body.size);
      }
      break;
    case Body::Kind::Picture:
      EXPECT_EQ(got.body.substr(0, body.text.size()), body.text);
      EXPECT_EQ(PictureSize(got.body), std::make_pair(long{body.width}, long{body.height}));
      break;
  }
}

// The tag is put in with the quotes it was sent with, so "W/{tag}" becomes a weak tag as a client
// would write it. The first placeholder is replaced, and text without one comes back unchanged, so
// this can be used on any header value.
std::string WithTag(std::string_view text, const std::string& tag) {
  std::string with(text);
  if (const std::size_t at = with.find(kItsTag); at != with.npos) {
    with.replace(at, kItsTag.size(), tag);
  }
  return with;
}

// The sites are made once for the suite and shared by its cases, so a reply may come from a cache
// that an earlier case filled. A row must hold whichever cases ran before it.
class RoutesTest : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    public_ = std::make_unique<Site>(false, 256u << 20);
    keeper_ = std::make_unique<Site>(true, 256u << 20);
    // The picture cache's share, and too little for any uniform's work.
    crowded_ = std::make_unique<Site>(false, Site::kCacheBytes + (64u << 10));
  }
  static void TearDownTestSuite() {
    // Released at the end of the suite and not left to the destruction of statics when the program
    // exits.
    crowded_.reset();
    keeper_.reset();
    public_.reset();
  }

  static const Routes& RoutesOf(Server server) {
    switch (server) {
      case Server::Keeper:
        return keeper_->routes;
      case Server::Crowded:
        return crowded_->routes;
      case Server::Public:
        break;
    }
    return public_->routes;
  }

  // The answer to `c`, with the tag of a GET of its target where it names it.
  static Received Answered(const Case& c, std::string* tag) {
    const Routes& routes = RoutesOf(c.server);
    const bool namesTag = std::any_of(c.headers.begin(), c.headers.end(), [](const auto& header) {
      return header.second.find(kItsTag) != std::string_view::npos;
    });
    // The tag is taken only when exactly one was sent. Otherwise it stays empty, and the row then
    // sends an empty tag and fails where it expects 304.
    if (namesTag) {
      // A plain GET without the row's own headers, even when the row itself is a HEAD, so the
      // answer is whole and shows its tag.
      const SentRequest get("GET", "HTTP/1.1", c.target, {{"Host", "a.example"}});
      const std::vector<std::string> tags = Exchange(routes, get.Get()).Values("ETag");
      if (tags.size() == 1) *tag = tags.front();
    }
    std::vector<std::pair<std::string, std::string>> headers;
    if (c.host) headers.emplace_back("Host", "a.example");
    for (const auto& [name, value] : c.headers) headers.emplace_back(name, WithTag(value, *tag));
    const SentRequest request(c.method, c.version, c.target, std::move(headers));
    return Exchange(routes, request.Get());
  }

 private:
  // Null before SetUpTestSuite and after TearDownTestSuite, so RoutesOf may be called only between
  // the two.
  static inline std::unique_ptr<Site> public_, keeper_, crowded_;
};

TEST_P(RoutesTest, Answers) {
  const Case& c = GetParam();
  std::string tag;
  // Has to come before the fields are compared, since it also fills in the tag they may name.
  const Received got = Answered(c, &tag);
  EXPECT_EQ(got.status, c.status);
  for (const Field& field : c.fields) {
    // All values of the header are compared as a list, so sending the right value twice fails as
    // well.
    const std::vector<std::string> values = got.Values(field.name);
    if (!field.value) {
      EXPECT_EQ(values, std::vector<std::string>()) << field.name;
    } else if (*field.value == kSent) {
      EXPECT_EQ(values.size(), 1u) << field.name;
    } else {
      EXPECT_EQ(values, std::vector<std::string>{WithTag(*field.value, tag)}) << field.name;
    }
  }
  // Whatever the answer, no browser takes it for another type than it says.
  EXPECT_EQ(got.Values("X-Content-Type-Options"), std::vector<std::string>{"nosniff"});
  // A HEAD answer tells the length of a body it does not carry, so the length is compared with the
  // body only in the other branch.
  if (c.method == "HEAD" || got.status == 304) {
    EXPECT_EQ(got.body, "");
  } else {
    // The length was taken from Reply::BodySize and the body was read out chunk by chunk, so this
    // checks that the size promised is the size sent.
    EXPECT_EQ(got.Values("Content-Length"),
              std::vector<std::string>{std::to_string(got.body.size())});
    ExpectBody(got, c.body);
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, RoutesTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// The table asks something of each path the routes table has, and is answered there.
TEST(RoutesTableTest, EveryPathHasACaseAnsweredThere) {
  const std::vector<Case> cases = Cases();
  for (const PathHelp& path : Routes::Paths()) {
    // A row counts only if it expects 200: a refusal or a 304 for a path does not show that the
    // path is answered. A path added to the routes table fails here until Cases has such a row.
    const bool asked = std::any_of(cases.begin(), cases.end(), [&](const Case& c) {
      return c.status == 200 && Routes::RouteOf(c.target) == path.path;
    });
    EXPECT_TRUE(asked) << path.path;
  }
}

// The compressed page is the page itself, in less than half its bytes.
TEST(RoutesPageTest, TheGzippedPageInflatesToThePage) {
  const Site site(false, 256u << 20);
  const SentRequest request("GET", "HTTP/1.1", "/",
                            {{"Host", "a.example"}, {"Accept-Encoding", "gzip"}});
  const std::string gzipped = Exchange(site.routes, request.Get()).body;
  // One byte more than the page, so that a stream that inflates to something longer shows in
  // total_out instead of stopping at the right length.
  std::string page(std::strlen(kPageHtml) + 1, '\0');
  z_stream stream{};
  // Adding 16 to the window bits tells zlib to expect the gzip header and trailer instead of its
  // own.
  ASSERT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
  // The cast is needed because next_in may be declared as a pointer to non-const; inflate does not
  // write to its input.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzipped.data()));
  stream.avail_in = static_cast<uInt>(gzipped.size());
  stream.next_out = reinterpret_cast<Bytef*>(page.data());
  stream.avail_out = static_cast<uInt>(page.size());
  // Expected and not asserted, so that a failure still reaches inflateEnd, which frees the stream.
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  // Cuts off the zero bytes that inflate did not overwrite, which would make the comparison with
  // the page fail.
  page.resize(stream.total_out);
  inflateEnd(&stream);
  EXPECT_EQ(page, kPageHtml);
  EXPECT_LT(gzipped.size(), page.size() / 2);
}

// The keeper's data names the version its tag is, for the sheet to ask after it; the page holds
// the same data.
TEST(RoutesKeeperTest, TheKeepersDataIsTaggedWithTheVersionItFollows) {
  const Site site(true, 256u << 20);
  const SentRequest data("GET", "HTTP/1.1", "/keeper.json", {{"Host", "a.example"}});
  const Received got = Exchange(site.routes, data.Get());
  // Asserted before front() is called, which an empty list does not allow.
  ASSERT_EQ(got.Values("ETag").size(), 1u);
  const std::string tag = got.Values("ETag").front();
  // The tag comes with its quotes, so it already forms a JSON string where it is put in.
  EXPECT_NE(got.body.find("\"follow\":{\"address\":\"keeper.json\",\"version\":" + tag + "}"),
            std::string::npos)
      << got.body.substr(0, 200);
  const SentRequest page("GET", "HTTP/1.1", "/keeper", {{"Host", "a.example"}});
  // Searches the page for the whole body of /keeper.json, so the two have to agree byte for byte,
  // version included.
  EXPECT_NE(Exchange(site.routes, page.Get()).body.find(got.body), std::string::npos);
}

}  // namespace
}  // namespace orvane::serve
