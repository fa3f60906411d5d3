/*
 * Gives the accessibility handle its behaviour where no backend is involved and passes every other
 * request on to the backend's `ElementImpl`. Each `Element` method first checks for a missing
 * implementation and answers that itself: `illegalArgument`, an empty or unchanged handle, or
 * infinity for the time-out. Some arguments are also checked before any request goes out.
 * `ElementImpl`'s one-by-one defaults for batched questions live here too, so a backend need only
 * override them to send several requests at once.
 */
#include "platform/ax.h"

#include <cmath>

namespace orvak::ax {

namespace {
// Every `Error` in declaration order; `errorNamed` finds only the values listed here, so a new one
// belongs both here and in `errorName`'s switch.
constexpr Error kErrors[] = {Error::success,        Error::failure,     Error::illegalArgument, Error::invalidElement,
                             Error::cannotComplete, Error::unsupported, Error::noValue};
}  // namespace

std::string_view errorName(Error e) {
  switch (e) {
    case Error::success: return "success";
    case Error::failure: return "failure";
    case Error::illegalArgument: return "illegalArgument";
    case Error::invalidElement: return "invalidElement";
    case Error::cannotComplete: return "cannotComplete";
    case Error::unsupported: return "unsupported";
    case Error::noValue: return "noValue";
  }
  // Reached only for a byte outside the enumerators, such as one cast from a number.
  return "unknown";
}

// A linear scan comparing exact text: "noValue" gives `Error::noValue`, while "NoValue" or ""
// gives none.
std::optional<Error> errorNamed(std::string_view name) {
  for (const Error e : kErrors) {
    if (errorName(e) == name) return e;
  }
  return std::nullopt;
}

// Two null handles are equal and a null is never equal to a real one; otherwise the backend
// decides. Handles from separate requests can therefore be equal, and `hash` must agree with this.
bool Element::operator==(const Element& other) const {
  if (impl_ == other.impl_) return true;
  if (!impl_ || !other.impl_) return false;
  return impl_->sameElement(*other.impl_);
}

// A null handle hashes to 0, matching the rule that all null handles are equal.
std::size_t Element::hash() const { return impl_ ? impl_->hash() : 0; }

Result<Value> Element::attribute(Attribute name) const {
  if (!impl_) return Error::illegalArgument;
  return impl_->attribute(name);
}

Result<std::vector<Value>> Element::attributes(std::span<const Attribute> names) const {
  if (!impl_) return Error::illegalArgument;
  return impl_->attributes(names);
}

Result<Value> Element::parameterizedAttribute(Query name, const Value& parameter) const {
  if (!impl_) return Error::illegalArgument;
  return impl_->parameterizedAttribute(name, parameter);
}

std::vector<Result<Value>> Element::parameterizedAttributes(Query name, std::span<const Value> parameters) const {
  // Without an element, each parameter still gets its own `illegalArgument`, so callers can rely
  // on one answer per parameter.
  if (!impl_) return std::vector<Result<Value>>(parameters.size(), Error::illegalArgument);
  return impl_->parameterizedAttributes(name, parameters);
}

// The default asks one parameter after another, in order; a backend that can send them together
// overrides it.
std::vector<Result<Value>> ElementImpl::parameterizedAttributes(Query name, std::span<const Value> parameters) const {
  std::vector<Result<Value>> out;
  out.reserve(parameters.size());
  for (const Value& p : parameters) out.push_back(parameterizedAttribute(name, p));
  return out;
}

std::vector<Result<std::vector<Value>>> Element::attributesOfEach(std::span<const Element> elements,
                                                                 std::span<const Attribute> names) {
  // An empty list asks nothing, so the front element is read only when one exists.
  if (elements.empty()) return {};
  // The batch goes to the first element's backend. When that element is null, each element is
  // asked on its own: a null gives `illegalArgument`, the rest answer through their own backends.
  if (!elements.front().impl_) {
    std::vector<Result<std::vector<Value>>> out;
    for (const Element& e : elements) out.push_back(e.attributes(names));
    return out;
  }
  return elements.front().impl_->attributesOfEach(elements, names);
}

// The default asks each element in turn through `Element::attributes`, so a null among them still
// answers `illegalArgument` in its place.
std::vector<Result<std::vector<Value>>> ElementImpl::attributesOfEach(std::span<const Element> elements,
                                                                     std::span<const Attribute> names) const {
  std::vector<Result<std::vector<Value>>> out;
  out.reserve(elements.size());
  for (const Element& e : elements) out.push_back(e.attributes(names));
  return out;
}

Error Element::setAttribute(Attribute name, const Value& value) const {
  return impl_ ? impl_->setAttribute(name, value) : Error::illegalArgument;
}

Error Element::performAction(Action action) const {
  return impl_ ? impl_->performAction(action) : Error::illegalArgument;
}

Error Element::scrollTo(Point point) const {
  if (!impl_) return Error::illegalArgument;
  // Infinite or NaN coordinates are refused before the backend sees them.
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return Error::illegalArgument;
  return impl_->scrollTo(point);
}

Error Element::setMessagingTimeout(double seconds) const {
  if (!impl_) return Error::illegalArgument;
  // Written as `!(seconds >= 0)` because that comparison is false for NaN, so NaN is refused along
  // with negatives; 0 passes and restores the default.
  if (!(seconds >= 0)) return Error::illegalArgument;  // negative or NaN
  return impl_->setMessagingTimeout(seconds);
}

double Element::messagingTimeout() const {
  return impl_ ? impl_->messagingTimeout() : std::numeric_limits<double>::infinity();
}

Result<Element> Element::elementAtPosition(double x, double y) const {
  if (!impl_) return Error::illegalArgument;
  return impl_->elementAtPosition(x, y);
}

Result<pid_t> Element::pid() const {
  if (!impl_) return Error::illegalArgument;
  return impl_->pid();
}

ReadAhead Element::readAhead(const SubtreeRead& read) const { return impl_ ? impl_->readAhead(read) : nullptr; }

// When there is no element, or the backend gives no ruled copy, the same handle comes back, so the
// result always refers to this element.
Element Element::readBy(const TreeRules& rules) const {
  if (!impl_) return *this;
  auto ruled = impl_->readBy(rules);
  return ruled ? Element(std::move(ruled)) : *this;
}

}  // namespace orvak::ax
