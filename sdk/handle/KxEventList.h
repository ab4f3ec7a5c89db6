#pragma once
#include <list>
#include <mutex>
#include <utility>

namespace morvane {

// A process-wide list of (callback, user pointer) pairs in registration
// order. Firing holds the list's mutex while the callbacks run, so a
// callback must not add or remove callbacks of the same event.
template <typename Callback>
class KxEventList {
 public:
  // False when callback is null or already registered, whatever the user
  // pointer.
  bool Add(Callback callback, void *user) {
    if (callback == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Node &n : nodes_)
      if (n.callback == callback) return false;
    nodes_.push_back(Node{callback, user});
    return true;
  }

  // Removes the first node with this callback; false when there is none.
  bool Remove(Callback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
      if (it->callback == callback) {
        nodes_.erase(it);
        return true;
      }
    }
    return false;
  }

  // Calls every callback with args followed by its user pointer.
  template <typename... Args>
  void Fire(Args &&...args) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Node &n : nodes_) n.callback(args..., n.user);
  }

 private:
  struct Node {
    Callback callback;
    void *user;
  };
  std::mutex mutex_;
  std::list<Node> nodes_;
};

}  // namespace morvane
