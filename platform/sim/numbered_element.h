// An element known only by a number: two are the same element when their numbers are, and every
// request fails as unsupported. For code that compares elements and asks nothing of them (reading
// on, which tells a text read already by the element it came from), under a test or a fuzzer.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "platform/ax.h"

namespace orvak::sim {

class NumberedElement final : public ax::ElementImpl {
 public:
  explicit NumberedElement(int n) : n_(n) {}
  static ax::Element make(int n) { return ax::Element(std::make_shared<NumberedElement>(n)); }

  bool sameElement(const ax::ElementImpl& other) const override {
    const auto* o = dynamic_cast<const NumberedElement*>(&other);
    return o && o->n_ == n_;
  }
  std::size_t hash() const override { return static_cast<std::size_t>(n_); }
  ax::Result<ax::Value> attribute(ax::Attribute) const override { return ax::Error::unsupported; }
  ax::Result<std::vector<ax::Value>> attributes(std::span<const ax::Attribute>) const override {
    return ax::Error::unsupported;
  }
  ax::Result<ax::Value> parameterizedAttribute(ax::Query, const ax::Value&) const override {
    return ax::Error::unsupported;
  }
  ax::Error setAttribute(ax::Attribute, const ax::Value&) const override { return ax::Error::unsupported; }
  ax::Error performAction(ax::Action) const override { return ax::Error::unsupported; }
  ax::Error setMessagingTimeout(double) const override { return ax::Error::unsupported; }
  ax::Result<ax::Element> elementAtPosition(double, double) const override { return ax::Error::unsupported; }
  ax::Result<pid_t> pid() const override { return ax::Error::unsupported; }

 private:
  int n_;
};

}  // namespace orvak::sim
