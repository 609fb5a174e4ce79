// The uniforms of a server: composed in memory with the desktop's command, layout and messages,
// from the club's pictures decoded once for each version of their file; finished pictures are
// kept too, as long as no file they were made from has changed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "compose/lru_cache.hpp"
#include "compose/outcome.hpp"
#include "serve/http/answer.hpp"
#include "serve/http/memory_budget.hpp"
#include "serve/site/club_files.hpp"
#include "serve/site/time_tally.hpp"

namespace orvane::serve {

struct UniformQuery {
  std::string id, uniform, medals;
  bool showAll = false;
  int scale = 1;  // 1 to 4
  bool png = false;
};

class Renderer {
 public:
  // Relative picture paths resolve against `root`; `cacheBytes` bounds the decoded pictures, and
  // as much again the finished responses. Compositions and replies are counted in `budget`, which
  // must outlive the renderer and every reply it made.
  Renderer(std::string dataFile, std::string root, std::size_t cacheBytes, MemoryBudget& budget);

  // Quick, for a network thread: the finished reply when it is kept and no file it was made from
  // has changed, or else the work that makes it (with the reply kept without its body, if any).
  // The work is Ready with 200 and the picture (BMP byte for byte as orvane-compose saves it, or
  // PNG), or with the 422 of the run's outcome; Busy when the memory budget cannot hold it now,
  // 500 when it never could; Fault when memory ran out. 503 while no data file is taken.
  Answer Uniform(const UniformQuery& query);
  // Uniform's answer, with its work done here.
  Answer Make(const UniformQuery& query);

  // The files it composes from, for the other answers made from them.
  ClubFiles& Files() { return files_; }
  const ClubFiles& Files() const { return files_; }

  // For the metrics: the finished replies it kept and found, and the time spent composing
  // uniforms and encoding their pictures.
  compose::CacheTally Replies() const;
  const TimeTally& CompositionTime() const { return compositionTime_; }
  const TimeTally& EncodingTime() const { return encodingTime_; }
  // Pictures refused because the whole memory budget could never hold their work.
  std::uint64_t TooLarge() const { return tooLarge_.load(); }
  const MemoryBudget& Budget() const { return budget_; }

 private:
  // What a finished picture was made from: it stays right while all of these are unchanged.
  struct Made {
    std::shared_ptr<const Reply> reply;
    files::FileStamp data;
    std::map<std::string, files::FileVersion> pictures;
    // What keeping it holds beside the reply (which holds a grant of its own), once kept.
    std::shared_ptr<const MemoryBudget::Grant> memory;
  };
  // What the cache holds for it beside its reply: the key twice (its order and its index), and
  // what it was made from.
  static std::size_t KeptBeside(const std::string& key, const Made& made);
  struct SizeOfMade {
    std::size_t operator()(const std::string& key, const Made& made) const {
      return made.reply->HeldSize() + KeptBeside(key, made);
    }
  };

  // A request as Uniform weighed it, for its work: what it asks, the data file it is made from,
  // and its key in the cache of replies.
  struct Asked {
    UniformQuery query;
    datafile::DataFileCache::Version data;
    std::string key;
  };
  // Composes the reply, and keeps it when it is a picture.
  Answer Work(const Asked& asked);
  Answer Compose(const Asked& asked, Made& made);
  // What Plan weighed: the outcome that refuses the work, if any, or whether the budget could
  // never hold it.
  struct Planned {
    std::optional<compose::Outcome> refused;
    bool beyondBudget = false;
  };
  // Before anything is decoded, from the header of `uniform`, the picture the composition is the
  // size of: the memory of the work, set aside into `memory`; or why it is refused.
  Planned Plan(const UniformQuery& query, const std::string& uniform, MemoryBudget::Grant& memory);
  // The reply's body and type: PNG, or BMP whose enlargement is made as it is sent (so `picture`
  // is moved into it).
  std::shared_ptr<Reply> Encode(const UniformQuery& query, imaging::Bitmap& picture);
  bool StillRight(const Made& made, const files::FileStamp& data) const;
  std::optional<Made> Kept(const std::string& key);
  void Keep(const std::string& key, Made made);

  ClubFiles files_;
  MemoryBudget& budget_;
  // The most one work could ever take: the budget less what the process held before it was made
  // (the decoded pictures' share is left in: a picture within it is told to come back).
  const std::size_t workCeiling_;
  MemoryBudget::Grant pictureMemory_;  // the decoded pictures' share, taken whole at the start
  mutable std::mutex mutex_;
  compose::LruCache<std::string, Made, SizeOfMade> replies_;  // by KeyOf the query
  std::atomic<std::uint64_t> replyHits_{0}, replyMisses_{0}, tooLarge_{0};
  TimeTally compositionTime_, encodingTime_;
};

}  // namespace orvane::serve
