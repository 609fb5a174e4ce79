// The keeper's contact sheet as the server serves it, for a keeper who edits beside it: made by
// the same code as orvane-compose --check --sheet from the club's files as they are now, and made
// again only when the data file or a picture it looked for has changed. Not for a public server:
// it shows every file name and problem of the data file.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serve/http/answer.hpp"
#include "serve/http/memory_budget.hpp"
#include "serve/site/club_files.hpp"
#include "sheet/card_memo.hpp"

namespace orvane::serve {

class KeeperSheet {
 public:
  // The page asks `dataAddress`, relative to its own, for its data anew. The sheet kept is
  // counted in `budget`, which must outlive the sheet and every reply it made.
  // With a `writeToken`, the page holds it, for the writes it asks for (keeper_gate.hpp).
  KeeperSheet(ClubFiles& files, MemoryBudget& budget, std::string dataAddress,
              std::string writeToken = {});

  // The page, its data inside it, with the medal list `medals` on every uniform (the sheet's
  // sample when empty).
  Answer Page(const std::string& medals);
  // Its data alone (JSON), its ETag the version of the files it was made from and of the medal
  // list: while none has changed, a request naming it is answered 304 without any work.
  Answer Data(const std::string& medals);
  // The version of the data file the sheet of `version` was made from, while that sheet shows the
  // files as they are now; nothing once any has changed.
  std::optional<datafile::DataFileVersion> Shown(std::string_view version);

  // Makes the sheet last asked for anew, now, if a file it was made from has changed since; so that
  // the next request finds it made. Nothing before one was asked for.
  void Refresh();
  // The folders of the data file and of the pictures of the sheet kept, where a save changes it.
  std::set<std::string> Folders();

 private:
  struct Made {
    // Of the files it was made from: the data file's content, and each picture's file's stamp.
    std::string version;
    std::string medals;                // the medal list drawn, as asked for
    std::vector<std::string> watched;  // the pictures' files
    bool changedWhileMade = false;     // then made again at the next request
    std::shared_ptr<const Reply> page, data;
  };

  std::shared_ptr<const Made> Kept();
  // Whether `made` shows the files as they are now.
  bool StillCurrent(const Made& made, const datafile::DataFileCache::Version& data,
                    const std::string& medals) const;
  // The sheet of the files as they are now, made unless it is kept.
  std::shared_ptr<const Made> Current(const std::string& medals);
  Answer Answered(bool page, const std::string& medals);

  ClubFiles& files_;
  MemoryBudget& budget_;
  const std::string dataAddress_;
  const std::string writeToken_;
  std::mutex making_;  // one sheet made at a time: the others wait for it
  // With making_: the cards of the sheet made last, and their memory.
  sheet::CardMemo cards_;
  MemoryBudget::Grant cardsMemory_;
  std::mutex mutex_;
  std::shared_ptr<const Made> made_;
  std::optional<std::string> lastAsked_;  // the medal list; with mutex_
  std::vector<std::string> lastWatched_;  // the pictures' files of the sheet made last; with mutex_
};

}  // namespace orvane::serve
