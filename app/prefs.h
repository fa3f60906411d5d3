// The user's settings: one object, read and written everywhere on the main thread, backed by the
// user defaults. `settingsTable::kTable` below is the one list of them: each setting's stored key,
// type, default and scope, in the order of `Setting`; loading, saving and the defaults all read it.
//
// Loading takes each stored value only when it has the setting's kind; anything absent, of
// another kind or out of range gives the setting's default, and nothing is written at load.
// A setter, in this order: stores the new value in the object and publishes it to the observers,
// writes it to the defaults, then does what the setting's scope asks (for most settings a call
// of `onChange` with the setting).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/base/json_fwd.h"
#include "core/base/observers.h"
#include "core/speech/pronunciation.h"
#include "platform/defaults.h"
#include "platform/keys.h"
#include "speech/vendor.h"

namespace orvak {

namespace settingsTable {

// One value per setting, in the order of the table.
enum class Setting {
  hotkeyCode, vendor, inworldVoice, cartesiaVoice, onDeviceVoice, speed, alwaysOnListening, sound,
  onboardingDone, saveCaptures, highlightAsItReads, highlightWords, focusMode, showInTaskbar,
  appearance, launchAtLogin, rememberListening, historyKeepDays, studioVoice, neverReadApps,
  pronunciations,
};

// What a setting reaches when it changes, besides the observers.
enum class Scope {
  reading,  // what reads use: `onChange` lets the application controller pick it up
  nextRun,  // only read at the next start: stored, nothing else
  taskbar,  // whether the application has a task bar entry: the activation policy follows at once
  privacy,  // the never-read list: Privacy takes it, then `onChange`
};

// One row of the table. `fallback` makes the default (a function: some defaults are strings).
template <class T>
struct Spec {
  using Type = T;
  Setting setting;
  std::string_view key;
  T (*fallback)();
  Scope scope;
};

// Stored keys written by the first versions, which name another desktop's features. Users'
// settings files hold them, so they stay as they are in the file, named only here.
inline constexpr std::string_view kShowInTaskbarKey = "showInDock";
inline constexpr std::string_view kOnDeviceVoiceKey = "appleVoice";

// Every setting, in the order of `Setting` (checked below). The hotkey is an X11 key code; its
// stored form is the older numbering (see Prefs::storedHotkey).
inline constexpr std::tuple kTable{
    Spec<std::uint16_t>{Setting::hotkeyCode, "hotkeyCode", [] { return platform::kRightShift; }, Scope::reading},
    Spec<Vendor>{Setting::vendor, "vendor", [] { return Vendor::inworld; }, Scope::reading},
    Spec<std::string>{Setting::inworldVoice, "inworldVoice", [] { return EngineConfig{}.inworldVoice; }, Scope::reading},
    Spec<std::string>{Setting::cartesiaVoice, "cartesiaVoice", [] { return EngineConfig{}.cartesiaVoice; },
                      Scope::reading},
    // Empty: the system's choice.
    Spec<std::string>{Setting::onDeviceVoice, kOnDeviceVoiceKey, [] { return std::string(); }, Scope::reading},
    Spec<float>{Setting::speed, "speed", [] { return 1.0f; }, Scope::reading},
    Spec<bool>{Setting::alwaysOnListening, "alwaysOnListening", [] { return false; }, Scope::reading},
    Spec<bool>{Setting::sound, "sound", [] { return true; }, Scope::reading},
    Spec<bool>{Setting::onboardingDone, "onboardingDone", [] { return false; }, Scope::nextRun},
    Spec<bool>{Setting::saveCaptures, "saveCaptures", [] { return false; }, Scope::reading},
    Spec<bool>{Setting::highlightAsItReads, "highlightAsItReads", [] { return true; }, Scope::reading},
    Spec<bool>{Setting::highlightWords, "highlightWords", [] { return true; }, Scope::reading},
    Spec<bool>{Setting::focusMode, "focusMode", [] { return false; }, Scope::reading},
    Spec<bool>{Setting::showInTaskbar, kShowInTaskbarKey, [] { return true; }, Scope::taskbar},
    // "light", "dark" or "system".
    Spec<std::string>{Setting::appearance, "appearance", [] { return std::string("light"); }, Scope::reading},
    Spec<bool>{Setting::launchAtLogin, "launchAtLogin", [] { return true; }, Scope::reading},
    Spec<bool>{Setting::rememberListening, "rememberListening", [] { return true; }, Scope::reading},
    // 0 keeps page texts for ever.
    Spec<std::int64_t>{Setting::historyKeepDays, "historyKeepDays", [] { return std::int64_t{90}; }, Scope::reading},
    Spec<bool>{Setting::studioVoice, "studioVoice", [] { return true; }, Scope::reading},
    Spec<std::vector<std::string>>{Setting::neverReadApps, "neverReadApps", [] { return std::vector<std::string>(); },
                                   Scope::privacy},
    Spec<std::vector<Pronunciation>>{Setting::pronunciations, "pronunciations",
                                     [] { return std::vector<Pronunciation>(); }, Scope::reading},
};

inline constexpr std::size_t kCount = std::tuple_size_v<decltype(kTable)>;

namespace detail {
template <std::size_t... I>
constexpr bool rowsInOrder(std::index_sequence<I...>) {
  return ((std::get<I>(kTable).setting == static_cast<Setting>(I)) && ...);
}
template <class... S>
std::tuple<typename S::Type...> valuesOf(const std::tuple<S...>&);
}  // namespace detail

// Row i is the setting numbered i, and the last setting has the last row: one row per setting.
static_assert(detail::rowsInOrder(std::make_index_sequence<kCount>{}));
static_assert(static_cast<std::size_t>(Setting::pronunciations) + 1 == kCount);

// The type a setting holds.
template <Setting s>
using TypeOf = typename std::tuple_element_t<static_cast<std::size_t>(s), decltype(kTable)>::Type;

}  // namespace settingsTable

class Prefs {
 public:
  using Setting = settingsTable::Setting;
  // The stored key of a setting.
  static std::string_view key(Setting s);
  // What a change of the setting reaches.
  static settingsTable::Scope scope(Setting s);

  // The reading speeds every speed control offers or steps through, slowest first.
  static constexpr std::array<float, 6> speeds{0.8f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};

  // The settings file keeps the hotkey in the numbering the first versions used (60 is Right
  // Shift), so that files written by any version read the same key in every other; the program
  // itself counts in X11 key codes. Both ways: none for a key the other numbering lacks.
  static std::optional<std::uint16_t> hotkeyFromStored(std::int64_t stored);
  static std::optional<std::int64_t> storedHotkey(std::uint16_t keyCode);

  // Developer flags kept in the same store without a property; read them through `d->flag`.
  static constexpr const char* kDeveloperFlag = "developer";
  static constexpr const char* kDebugControlFlag = "debugControl";

  // Loads every setting from `defaults`, and hands the never-read list to Privacy.
  explicit Prefs(std::shared_ptr<platform::Defaults> defaults);
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  // The store behind the settings.
  const std::shared_ptr<platform::Defaults> d;

  // Every setting's value, by its handle.
  template <Setting s>
  const settingsTable::TypeOf<s>& get() const {
    return std::get<static_cast<std::size_t>(s)>(values_);
  }

  std::uint16_t hotkeyCode() const { return get<Setting::hotkeyCode>(); }
  Vendor vendor() const { return get<Setting::vendor>(); }
  const std::string& inworldVoice() const { return get<Setting::inworldVoice>(); }
  const std::string& cartesiaVoice() const { return get<Setting::cartesiaVoice>(); }
  const std::string& onDeviceVoice() const { return get<Setting::onDeviceVoice>(); }
  float speed() const { return get<Setting::speed>(); }
  bool alwaysOnListening() const { return get<Setting::alwaysOnListening>(); }
  bool sound() const { return get<Setting::sound>(); }
  bool onboardingDone() const { return get<Setting::onboardingDone>(); }
  bool saveCaptures() const { return get<Setting::saveCaptures>(); }
  bool highlightAsItReads() const { return get<Setting::highlightAsItReads>(); }
  bool highlightWords() const { return get<Setting::highlightWords>(); }
  bool focusMode() const { return get<Setting::focusMode>(); }
  bool showInTaskbar() const { return get<Setting::showInTaskbar>(); }
  const std::string& appearance() const { return get<Setting::appearance>(); }
  bool launchAtLogin() const { return get<Setting::launchAtLogin>(); }
  bool rememberListening() const { return get<Setting::rememberListening>(); }
  std::int64_t historyKeepDays() const { return get<Setting::historyKeepDays>(); }
  bool studioVoice() const { return get<Setting::studioVoice>(); }
  const std::vector<std::string>& neverReadApps() const { return get<Setting::neverReadApps>(); }
  const std::vector<Pronunciation>& pronunciations() const { return get<Setting::pronunciations>(); }

  void setHotkeyCode(std::uint16_t v);
  void setVendor(Vendor v);
  void setInworldVoice(std::string v);
  void setCartesiaVoice(std::string v);
  void setOnDeviceVoice(std::string v);
  void setSpeed(float v);
  void setAlwaysOnListening(bool v);
  void setSound(bool v);
  void setOnboardingDone(bool v);
  void setSaveCaptures(bool v);
  void setHighlightAsItReads(bool v);
  void setHighlightWords(bool v);
  void setFocusMode(bool v);
  void setShowInTaskbar(bool v);
  void setAppearance(std::string v);
  void setLaunchAtLogin(bool v);
  void setRememberListening(bool v);
  void setHistoryKeepDays(std::int64_t v);
  void setStudioVoice(bool v);
  void setNeverReadApps(std::vector<std::string> v);
  void setPronunciations(std::vector<Pronunciation> v);

  // A switch's setting, by its handle: false and ignored for a setting that is not on or off.
  bool flag(Setting s) const;
  void setFlag(Setting s, bool on);

  // Every setting under its stored key, as loaded (the workbench prints it).
  json::Json toJson() const;

  // The engines' models and voices, composed from the voice settings on every call.
  EngineConfig engineConfig() const;

  // Called at the end of every set of a setting whose scope is reading or privacy, with the setting
  // that changed, so that each consumer applies only what concerns it; set by the application
  // controller.
  std::function<void(Setting)> onChange;

  // Observers hear of every set (the property already holds the new value; the store does not
  // yet). `addObserver` returns a token for `removeObserver`; an observer may remove itself. An
  // observer that may outlive the settings (a widget deleted later) subscribes instead.
  using Observer = std::function<void(Setting)>;
  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);
  Observers<Setting>::Subscription subscribe(Observer observer);

 private:
  // Sets any setting by its handle: publishes, stores, then does what its scope asks.
  template <Setting s>
  void set(settingsTable::TypeOf<s> v);
  void load();
  template <std::size_t... I>
  void loadRows(std::index_sequence<I...>);
  void publish(Setting s);
  void changed(Setting s);

  decltype(settingsTable::detail::valuesOf(settingsTable::kTable)) values_;
  Observers<Setting> observers_;
};

}  // namespace orvak
