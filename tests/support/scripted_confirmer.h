// Answers the library's questions (clearing the history) as told, and remembers what it was asked.
#pragma once

#include <string>
#include <vector>

#include "app/library/panes.h"

namespace orvak::test {

struct ScriptedConfirmer final : panes::Confirmer {
  bool confirm(const panes::Confirmation& q) override {
    asked.push_back(q.message);
    return answer;
  }
  bool answer = false;
  std::vector<std::string> asked;
};

}  // namespace orvak::test
