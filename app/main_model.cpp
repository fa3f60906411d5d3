/*
 * Keeps the window's current page and describes every page from one fixed table. `info` finds a
 * page's entry by using the enum value as an index into `kPages`, and `page` maps a raw key back
 * to its enum by scanning `allPages`. `setPage` changes the current page and notifies registered
 * observers, who are identified by the token `addObserver` returns.
 */
#include "app/main_model.h"


namespace orvak {
namespace {

using P = MainModel::Page;

// Entries must stay in enum order, because `info` indexes this array by the page's integer value.
constexpr std::array<MainModel::PageInfo, MainModel::kPageCount> kPages{{
    {"library", "Highlights", "highlighter", {"Library", std::nullopt}, true, false},
    {"pages", "Pages", "document", {"Library", std::nullopt}, true, false},
    {"listened", "Listened", "clock", {"Library", std::nullopt}, true, false},
    {"documents", "Documents", "document-rich", {"Library", std::nullopt}, true, false},
    {"account", "Account", "account", {"Your", "account."}, false, false},
    {"general", "General", "settings", {"General", std::nullopt}, false, false},
    {"voice", "Voice", "waveform", {"The", "voice."}, false, false},
    {"pronunciation", "Pronunciation", "word-bubble", {"Say it", "right."}, false, false},
    {"keys", "Keys", "key", {"Voice service", "keys."}, false, true},
    {"advanced", "Advanced", "tools", {"Advanced", std::nullopt}, false, true},
    {"help", "Help & Shortcuts", "help", {"Everything you can", "say."}, false, false},
}};

}  // namespace

const std::array<MainModel::Page, MainModel::kPageCount>& MainModel::allPages() {
  // Same order as `kPages`, so iterating this list and calling `info` walks the table front to
  // back.
  static constexpr std::array<Page, kPageCount> all{P::library, P::pages,    P::listened, P::documents,
                                                    P::account, P::general,  P::voice,    P::pronunciation,
                                                    P::keys,    P::advanced, P::help};
  return all;
}

const MainModel::PageInfo& MainModel::info(Page page) { return kPages[static_cast<std::size_t>(page)]; }

// Exact, case-sensitive match on `raw`; the first match wins, and an unknown key gives
// `std::nullopt`.
std::optional<MainModel::Page> MainModel::page(std::string_view raw) {
  for (Page p : allPages()) {
    if (info(p).raw == raw) return p;
  }
  return std::nullopt;
}

void MainModel::setPage(Page page) {
  // Setting the page that is already current returns early, so observers hear only real changes.
  if (page == page_) return;
  page_ = page;
  observers_.notify(page);
}

std::uint64_t MainModel::addObserver(std::function<void(Page)> observer) {
  return observers_.add(std::move(observer));
}

void MainModel::removeObserver(std::uint64_t token) { observers_.remove(token); }

}  // namespace orvak
