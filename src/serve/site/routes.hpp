// What orvane-serve answers at each path.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "serve/http/answer.hpp"
#include "serve/site/club_lists.hpp"
#include "serve/site/renderer.hpp"

namespace orvane::serve {

class KeeperEdits;
class KeeperGate;
class KeeperSheet;

// A path the server answers, and what it answers there.
struct PathHelp {
  std::string_view path;
  std::string_view help;
};

class Routes : public Handler {
 public:
  // `page` is the members' page at "/"; its security policy and gzip form are made here, once.
  // `keeper`, when there is one, answers /keeper and /keeper.json to the requests `gate` lets
  // through (none without a gate); `edits`, when there are any, the keeper's writes.
  Routes(Renderer& renderer, const ClubLists& lists, std::string_view page,
         KeeperSheet* keeper = nullptr, const KeeperGate* gate = nullptr,
         KeeperEdits* edits = nullptr);

  // GET (or HEAD) of the paths of the routes table: /, /uniforms, /uniform.bmp, /uniform.png,
  // /medals, /medal.png, /favicon.ico, /healthz, /readyz, /rules and the keeper's two, also when
  // named in absolute form
  // ("http://host/uniforms"). Whatever the path, 400 for an HTTP/1.1 request without Host, 405 for
  // other methods and 414 for an overlong target; 404 for paths without a route; 400 for a scale or
  // "all" that means nothing.
  // With edits, POST of the paths of the writes' table; without, they are 404 like any other.
  Answer Handle(const Request& request) const override;
  // Only for a write the gate lets through: nobody else makes the server hold a body.
  bool TakesBody(const Request& head) const override;

  // The paths of the routes table, with what each answers.
  static std::vector<PathHelp> Paths();
  // The paths the keeper's sheet writes the data file at, with --keeper-writes (POST).
  static std::vector<PathHelp> WritePaths();
  // The path of the route that answers a request target as sent ("/uniform.png?id=.."), the
  // keeper's writes among them, or empty for none.
  static std::string_view RouteOf(std::string_view target);

  // Longer request targets are refused (414).
  static constexpr std::size_t kMaxTargetSize = 64 * 1024;

 private:
  Renderer& renderer_;
  const ClubLists& lists_;
  std::shared_ptr<const Reply> page_, gzippedPage_, favicon_;
  KeeperSheet* keeper_;
  const KeeperGate* gate_;
  KeeperEdits* edits_;
};

}  // namespace orvane::serve
