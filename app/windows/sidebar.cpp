/*
 * Builds the main window's sidebar from a Facts snapshot: four sections of page items, an optional
 * setup banner and the hotkey hint, each item titled from its page's info. Reactions watches the
 * model's page, disarms the hotkey test when General is left or the view disappears, and sends a
 * developer page back to General when the developer flag turns off.
 */
#include "app/windows/sidebar.h"

#include "app/hotkey/modifier_tap.h"

namespace orvak::sidebar {

namespace {

using Page = MainModel::Page;

Item item(Page page, const Facts& f) {
  const auto& info = MainModel::info(page);
  Item i{page, std::string(info.title), std::string(info.symbol), page == f.page, std::nullopt};
  // Only the library row can show a count, and only when the total is known; a total below 1 still
  // shows none.
  if (page == Page::library && f.total) i.count = count(*f.total);
  return i;
}

}  // namespace

std::optional<Count> count(std::int64_t total) {
  if (total < 1) return std::nullopt;
  const std::string n = std::to_string(total);
  return Count{n, n + " highlights and notes"};
}

std::optional<Banner> banner(bool accessibility, bool onboardingDone) {
  // The banner text stays the default; only its tooltip says which step is missing, Accessibility
  // first.
  if (accessibility && onboardingDone) return std::nullopt;
  Banner b;
  b.toolTip = accessibility ? "Finish setting up Orvak" : "Orvak needs desktop accessibility to read windows";
  return b;
}

Layout layout(const Facts& f) {
  Layout l;
  Section library{"LIBRARY", {}};
  for (Page p : {Page::library, Page::pages, Page::listened, Page::documents}) library.items.push_back(item(p, f));
  Section you{"YOU", {item(Page::account, f)}};
  Section settings{"SETTINGS", {}};
  for (Page p : {Page::general, Page::voice, Page::pronunciation, Page::keys, Page::advanced}) {
    if (MainModel::info(p).developerOnly && !f.developer) continue;
    settings.items.push_back(item(p, f));
  }
  Section help{"HELP", {item(Page::help, f)}};
  l.sections = {library, you, settings, help};
  l.banner = banner(f.accessibility, f.onboardingDone);
  l.hint = "Double-tap " + ModifierTap::Choice::with(f.hotkeyCode).name;
  return l;
}

Reactions::Reactions(MainModel& model, Prefs& prefs, HotkeyTester& tester)
    : model_(model),
      prefs_(prefs),
      tester_(tester),
      last_(model.page()),
      developer_(prefs.d->flag(Prefs::kDeveloperFlag)) {
  observer_ = model_.addObserver([this](Page now) { pageChanged(now); });
}

// The observer captures this, so it must be removed before the reactions are destroyed.
Reactions::~Reactions() { model_.removeObserver(observer_); }

void Reactions::pageChanged(Page now) {
  const Page previous = last_;
  last_ = now;
  // Leaving General ends its hotkey test: the clash detector stops watching other windows, and a
  // test still waiting goes back to idle (a finished one keeps its verdict).
  if (previous == Page::general && now != Page::general) tester_.disarm();
}

void Reactions::relayout() {
  const bool developer = prefs_.d->flag(Prefs::kDeveloperFlag);
  // The flag is compared with the one seen at the last relayout or at construction, so only an
  // on-to-off change moves the page.
  const bool turnedOff = developer_ && !developer;
  developer_ = developer;
  if (turnedOff && MainModel::info(model_.page()).developerOnly) model_.setPage(Page::general);
}

void Reactions::disappeared() { tester_.disarm(); }

}  // namespace orvak::sidebar
