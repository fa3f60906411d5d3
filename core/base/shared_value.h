// A value of T held behind a shared pointer and copied when changed: a copy of the holder costs a
// count, and a header may hold one of a type it only declares. What makes, reads or changes the
// value needs T whole; what copies, moves or drops the holder does not, so a header holding one
// does not reach every file that includes it (Capture's reading profile).
#pragma once

#include <memory>
#include <utility>

namespace orvak {

template <class T>
class SharedValue {
 public:
  // A default-made T.
  SharedValue() = default;
  SharedValue(T value) : value_(std::make_shared<const T>(std::move(value))) {}  // NOLINT: a T stands for one

  const T& operator*() const { return value_ ? *value_ : madeByDefault(); }
  const T* operator->() const { return &**this; }

  // The value to change, this holder's own from now on.
  T& edit() {
    auto own = std::make_shared<T>(**this);
    T& value = *own;
    value_ = std::move(own);
    return value;
  }

  friend bool operator==(const SharedValue& a, const SharedValue& b) { return *a == *b; }

 private:
  static const T& madeByDefault() {
    static const T made{};
    return made;
  }

  std::shared_ptr<const T> value_;
};

}  // namespace orvak
