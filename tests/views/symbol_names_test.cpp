// The symbols the logic names by text (menu rows, sidebar pages, the voice picker's preview) are
// in the compiled set: a renamed or missing file would otherwise just draw nothing.
#include <gtest/gtest.h>

#include <QString>
#include <set>
#include <string>
#include <vector>

#include "app/main_model.h"
#include "app/menu/menu_model.h"
#include "app/settings_pages/voice_picker_model.h"
#include "app/views/look/symbols.h"

namespace {

using namespace orvak;

void collect(const std::vector<menu::Row>& rows, std::set<std::string>& into) {
  for (const auto& r : rows) {
    if (!r.symbol.empty()) into.insert(r.symbol);
    collect(r.children, into);
  }
}

TEST(SymbolNamesTest, EverySymbolTheLogicNamesIsInTheSet) {
  std::set<std::string> names;
  // Between them these states show every row the menu can have.
  menu::Snapshot setup;
  menu::Snapshot idle;
  idle.accessibility = true;
  idle.mic = platform::MicAccess::granted;
  idle.developer = true;
  menu::Snapshot reading = idle;
  reading.player = true;
  reading.state = PlayerState{};
  reading.notesOpen = true;
  reading.recent = {{false, "a quote", std::nullopt, "key", "Page"}};
  for (const auto& s : {setup, idle, reading}) collect(menu::build(s), names);
  for (const auto page : MainModel::allPages()) names.insert(std::string(MainModel::info(page).symbol));
  for (const std::optional<std::string>& playing : {std::optional<std::string>("v"), std::optional<std::string>()}) {
    for (const std::optional<std::string>& loading : {std::optional<std::string>("v"), std::optional<std::string>()}) {
      names.insert(VoicePickerModel::previewIcon("v", playing, loading));
    }
  }
  ASSERT_GE(names.size(), 20u) << "the states above reach most of the set";
  for (const auto& name : names) EXPECT_TRUE(look::hasSymbol(QString::fromStdString(name))) << name;
}

}  // namespace
