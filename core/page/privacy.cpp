/*
 * Decides what the system must not read or log. `neverRead` checks the bundle id against the
 * built-in list (through `AppIds::same`) and then the user's exact set, and only then the
 * application name against password-manager fragments. `isPrivateWindow` looks at the title first
 * and then at avatar toolbar buttons. `digest` runs two FNV-style lanes over the bytes. The user's
 * set and the log switch live in one lazily built `Shared`: the set is replaced as a whole
 * `shared_ptr` under a mutex, and the switch is an atomic.
 */
#include "core/page/privacy.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "core/page/app_ids.h"
#include "core/text/text.h"

namespace orvak::Privacy {

namespace {

// Name fragments of the password managers Linux has, matched case-insensitively.
constexpr std::array<std::string_view, 7> kNameFragments{"1Password", "Bitwarden",   "Keeper",  "KeePass",
                                                         "Enpass",    "Proton Pass", "NordPass"};

// These must end the title; the parts in the next line may appear anywhere in it.
constexpr std::array<std::string_view, 2> kPrivateTitleSuffixes{"(Incognito)", "(Private)"};
constexpr std::array<std::string_view, 2> kPrivateTitleParts{"InPrivate", "Private Browsing"};
// Compared whole and case-sensitively with a profile button's title or description.
constexpr std::array<std::string_view, 3> kPrivateProfileLabels{"Incognito", "InPrivate", "Private"};

constexpr std::size_t kProfileButtonScanLimit = 400;

// The process-wide switches. The set is swapped whole under the lock and read by copying the
// pointer, so a lookup never holds the lock while it compares texts.
struct Shared {
  std::mutex mu;
  // Starts as an empty set, so `userNeverRead` returns a non-null pointer even before
  // `setUserNeverRead` is called.
  std::shared_ptr<const BundleSet> userNeverRead = std::make_shared<const BundleSet>();
  std::atomic<bool> keepTextInLogs{false};
};

Shared& shared() {
  // A function-local static, built on first use; the language makes that construction thread-safe.
  static Shared s;
  return s;
}

template <std::size_t N>
bool isOneOf(std::string_view s, const std::array<std::string_view, N>& table) {
  return std::find(table.begin(), table.end(), s) != table.end();
}

}  // namespace

const BundleSet& neverReadBundles() {
  // Desktop entry and Flatpak ids; the keyring's own manager, Secrets and KWallet carry no
  // password manager's name.
  static const BundleSet bundles{
      "org.keepassxc.keepassxc",     "com.bitwarden.desktop",
      "keepassxc",                   "keepass2",
      "org.gnome.seahorse.Application", "seahorse",
      "org.gnome.World.Secrets",     "org.gnome.PasswordSafe",
      "org.kde.kwalletmanager5",     "kwalletmanager5",
      "org.kde.kwalletmanager",      "kwalletmanager",
      "bitwarden",                   "1password",
      "enpass",                      "proton-pass",
      "me.proton.Pass",              "nordpass"};
  return bundles;
}

bool neverRead(const std::optional<std::string>& bundleId, const std::optional<std::string>& appName) {
  if (bundleId) {
    const auto& builtIn = neverReadBundles();
    if (std::any_of(builtIn.begin(), builtIn.end(), [&](const std::string& id) { return AppIds::same(id, *bundleId); })) {
      return true;
    }
    // The user's list matches only an identical id, unlike the built-in list above.
    if (userNeverRead()->contains(*bundleId)) return true;
  }
  // Without a name, only the id checks decide.
  if (!appName) return false;
  return std::any_of(kNameFragments.begin(), kNameFragments.end(), [&](std::string_view fragment) {
    return text::containsIgnoringCase(*appName, fragment);
  });
}

bool isPrivateWindow(const std::optional<std::string>& title, std::span<const AXNode> nodes) {
  if (title) {
    for (std::string_view suffix : kPrivateTitleSuffixes) {
      if (title->ends_with(suffix)) return true;
    }
    for (std::string_view part : kPrivateTitleParts) {
      if (title->find(part) != std::string::npos) return true;
    }
  }
  // For a walk of 10,000 nodes only the first 400 are scanned; a shorter span is scanned whole.
  const auto scanned = nodes.first(std::min(nodes.size(), kProfileButtonScanLimit));
  for (const AXNode& node : scanned) {
    if (node.role != Role::button || !node.domClasses) continue;
    const auto& classes = *node.domClasses;
    if (std::find(classes.begin(), classes.end(), "AvatarToolbarButton") == classes.end()) continue;
    // A missing label becomes "", which matches no entry in the table.
    if (isOneOf(node.title.value_or(""), kPrivateProfileLabels) ||
        isOneOf(node.desc.value_or(""), kPrivateProfileLabels)) {
      return true;
    }
  }
  return false;
}

std::string digest(std::string_view text) {
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t h1 = 0xcbf29ce484222325ULL;
  // The second lane starts from the first seed with its two 32-bit halves swapped.
  std::uint64_t h2 = 0x84222325cbf29ce4ULL;
  for (const char c : text) {
    const auto b = static_cast<std::uint64_t>(static_cast<unsigned char>(c));
    h1 = (h1 ^ b) * kPrime;
    const std::uint64_t t = (h2 ^ b) * kPrime;
    // The extra xor-shift after the multiply makes this lane diverge from the first on the same
    // input.
    h2 = t ^ (t >> 29);
  }
  // 32 hexadecimal digits plus the terminator that snprintf writes.
  char out[33];
  std::snprintf(out, sizeof out, "%016" PRIx64 "%016" PRIx64, h1, h2);
  return std::string(out, 32);
}

std::shared_ptr<const BundleSet> userNeverRead() {
  Shared& s = shared();
  // The lock is held only to copy the pointer; the caller's copy keeps that set alive after a
  // later replacement.
  std::lock_guard lock(s.mu);
  return s.userNeverRead;
}

void setUserNeverRead(BundleSet bundles) {
  // The new set is built before the lock is taken, so the lock covers only the pointer swap.
  auto next = std::make_shared<const BundleSet>(std::move(bundles));
  Shared& s = shared();
  std::lock_guard lock(s.mu);
  s.userNeverRead = std::move(next);
}

// Acquire pairs with the release store in `setKeepTextInLogs`.
bool keepTextInLogs() { return shared().keepTextInLogs.load(std::memory_order_acquire); }

void setKeepTextInLogs(bool keep) { shared().keepTextInLogs.store(keep, std::memory_order_release); }

}  // namespace orvak::Privacy
