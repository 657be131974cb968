// The process's current link of one kind. Callbacks of the port library and of the
// file-transfer layer arrive on their own threads and find their link only through it, so at
// most one link of a kind is registered at a time. A callback holds a Ref while it runs; the
// link's Unregister waits until none is held, so a link is never freed under a callback.
#pragma once
#include <condition_variable>
#include <mutex>

namespace norv {

template <class Link>
class CurrentLink {
 public:
  // true when the link became the current one (there was none).
  static bool Register(Link* link) {
    State& s = Get();
    std::lock_guard l(s.mu);
    if (s.current) return false;
    s.current = link;
    return true;
  }
  static void Unregister(Link* link) {
    State& s = Get();
    std::unique_lock l(s.mu);
    if (s.current != link) return;
    s.current = nullptr;
    s.idle.wait(l, [&] { return s.active == 0; });
  }
  static Link* Peek() {
    State& s = Get();
    std::lock_guard l(s.mu);
    return s.current;
  }

  class Ref {
   public:
    Ref() {
      State& s = Get();
      std::lock_guard l(s.mu);
      link_ = s.current;
      if (link_) ++s.active;
    }
    ~Ref() {
      if (!link_) return;
      State& s = Get();
      std::lock_guard l(s.mu);
      if (--s.active == 0) s.idle.notify_all();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Link* get() const { return link_; }

   private:
    Link* link_ = nullptr;
  };

 private:
  struct State {
    std::mutex mu;
    std::condition_variable idle;
    Link* current = nullptr;
    int active = 0;
  };
  static State& Get() {
    static State s;
    return s;
  }
};

}  // namespace norv
