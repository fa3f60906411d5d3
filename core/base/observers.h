// The callbacks that hear of an object's changes, each under the token that takes it off again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace orvak {

// Observers of one kind of change, told in the order they were added. Tokens start at 1 and are
// never reused, so 0 can stand for "not observing".
//
// Not thread-safe: its owners are main-queue objects, and add, remove and notify all run there.
//
// An observer may remove itself or another, or add one, while it is being told: one removed is
// not called after its removal, one added hears from the next `notify` on.
template <typename... Args>
class Observers {
  using List = std::map<std::uint64_t, std::function<void(Args...)>>;

 public:
  using Token = std::uint64_t;
  using Observer = std::function<void(Args...)>;

  // One observer, taken off when the subscription goes, unless the observers went first: for an
  // owner that may outlive what it observes (a widget deleted later, after its model is gone).
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept : list_(std::move(other.list_)), token_(other.token_) {}
    Subscription& operator=(Subscription&& other) noexcept {
      if (this != &other) {
        reset();
        list_ = std::move(other.list_);
        token_ = other.token_;
      }
      return *this;
    }
    ~Subscription() { reset(); }

    void reset() {
      if (const auto list = list_.lock()) list->erase(token_);
      list_.reset();
    }

   private:
    friend class Observers;
    Subscription(std::weak_ptr<List> list, Token token) : list_(std::move(list)), token_(token) {}

    std::weak_ptr<List> list_;
    Token token_ = 0;
  };

  Observers() = default;
  // A copy would share the list with its original.
  Observers(const Observers&) = delete;
  Observers& operator=(const Observers&) = delete;

  Token add(Observer observer) {
    const Token token = next_++;
    observers_->emplace(token, std::move(observer));
    return token;
  }

  Subscription subscribe(Observer observer) { return {observers_, add(std::move(observer))}; }

  void remove(Token token) { observers_->erase(token); }

  void notify(Args... args) {
    List& observers = *observers_;
    if (observers.empty()) return;
    const Token last = observers.rbegin()->first;
    // The map may change under each call, so the next one is found again from the token.
    for (auto it = observers.begin(); it != observers.end() && it->first <= last;) {
      const Token token = it->first;
      // A copy: the call may remove this observer, and with it the function running.
      const Observer observer = it->second;
      if (observer) observer(args...);
      it = observers.upper_bound(token);
    }
  }

 private:
  // Shared only with the subscriptions' weak handles, which see it go.
  std::shared_ptr<List> observers_ = std::make_shared<List>();
  Token next_ = 1;
};

}  // namespace orvak
