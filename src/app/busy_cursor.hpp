// The wait cursor while a command converts and draws pictures. A box or dialog that the command
// opens ends it first, so the member answers it with the normal cursor.
#pragma once

namespace orvane::app {

class BusyCursor {
 public:
  BusyCursor() = default;
  ~BusyCursor() { End(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  // Each does nothing when the cursor already is as asked.
  void Begin();
  void End();

  // The wait cursor from its construction to its end, however the command leaves.
  class Scope {
   public:
    explicit Scope(BusyCursor& cursor) : cursor_(cursor) { cursor_.Begin(); }
    ~Scope() { cursor_.End(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    BusyCursor& cursor_;
  };

 private:
  bool on_ = false;
};

}  // namespace orvane::app
