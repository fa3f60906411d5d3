/*
 * Holds the user's settings, one row per entry of settingsTable::kTable, with each value kept in
 * the values_ tuple at the same index as its row. load reads every row from platform::Defaults
 * through readStored and falls back to the row's fallback() when the stored value is absent or
 * unusable. set stores the new value in memory, notifies observers, writes its stored form from
 * toStored, and then acts on the row's scope. withIndex turns a runtime Setting into a
 * compile-time index, so flag, setFlag and toJson can reach the typed tuple entries.
 */
#include "app/prefs.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "core/base/json.h"
#include "core/page/privacy.h"
#include "platform/activation.h"

namespace orvak {

using settingsTable::kTable;
using settingsTable::Scope;

namespace {

// The stored numbering of the keys a user can have chosen, against X11's.
constexpr std::array<std::pair<std::int64_t, std::uint16_t>, 9> kStoredKeys{{
    {54, platform::kRightSuper},
    {55, platform::kLeftSuper},
    {56, platform::kLeftShift},
    {57, platform::kCapsLock},
    {58, platform::kLeftAlt},
    {59, platform::kLeftControl},
    {60, platform::kRightShift},
    {61, platform::kRightAlt},
    {62, platform::kRightControl},
}};

// Applies f to every row of the tuple kTable, giving plain arrays that key() and scope() can index
// at runtime.
template <class F, std::size_t... I>
constexpr auto columnOf(F f, std::index_sequence<I...>) {
  return std::array{f(std::get<I>(kTable))...};
}
constexpr auto kKeys = columnOf([](const auto& spec) { return spec.key; }, std::make_index_sequence<settingsTable::kCount>{});
constexpr auto kScopes =
    columnOf([](const auto& spec) { return spec.scope; }, std::make_index_sequence<settingsTable::kCount>{});

std::vector<Pronunciation> decodePronunciations(const platform::Data& bytes) {
  try {
    const json::Json j =
        json::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Unparseable bytes, a non-array document or a failed conversion all give an empty list rather
    // than none. The stored setting then reads as empty instead of taking the table fallback.
    if (!j.is_array()) return {};
    return j.get<std::vector<Pronunciation>>();
  } catch (const std::exception&) {
    return {};
  }
}

// A stored value of the setting's type, or none when it is absent, of another kind or unusable.
template <class T>
std::optional<T> readStored(const platform::Defaults& d, const std::string& key) {
  if constexpr (std::is_same_v<T, std::uint16_t>) {
    // A number that names no key the user could have chosen gives the default key, as it always
    // did when the key watch was set up.
    const auto code = d.integer(key);
    return code ? Prefs::hotkeyFromStored(*code) : std::nullopt;
  } else if constexpr (std::is_same_v<T, Vendor>) {
    const auto raw = d.text(key);
    return raw ? vendorFromRaw(*raw) : std::nullopt;
  } else if constexpr (std::is_same_v<T, float>) {
    // A rate the audio path cannot play (not finite, not positive, beyond a float) counts as
    // unreadable, like a value of the wrong kind.
    const auto rate = d.number(key);
    // For example, NaN, -1 or 1e40 (beyond float's maximum) each yield none, and the row's
    // fallback is used.
    if (!rate || !std::isfinite(*rate) || *rate <= 0 || *rate > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*rate);
  } else if constexpr (std::is_same_v<T, bool>) {
    return d.boolean(key);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return d.integer(key);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return d.text(key);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return d.textList(key);
  } else {
    static_assert(std::is_same_v<T, std::vector<Pronunciation>>);
    // Broken data stays in the store until the next write.
    const auto bytes = d.data(key);
    return bytes ? std::optional(decodePronunciations(*bytes)) : std::nullopt;
  }
}

// What the defaults keep for a setting's value: the hotkey in its stored numbering (absent for a
// key that numbering lacks), the vendor by its stored name, the speed as a double, pronunciations
// as JSON data (absent when they cannot be encoded); the other kinds as they are.
template <class T>
platform::DefaultsValue toStored(const T& v) {
  if constexpr (std::is_same_v<T, std::uint16_t>) {
    const auto stored = Prefs::storedHotkey(v);
    // A key code missing from kStoredKeys is written as an empty DefaultsValue.
    return stored ? platform::DefaultsValue(*stored) : platform::DefaultsValue();
  } else if constexpr (std::is_same_v<T, Vendor>) {
    return std::string(rawValue(v));
  } else if constexpr (std::is_same_v<T, float>) {
    return static_cast<double>(v);
  } else if constexpr (std::is_same_v<T, std::vector<Pronunciation>>) {
    try {
      const std::string text = json::dump(json::Json(v));
      return platform::Data(text.begin(), text.end());
    } catch (const std::exception&) {
      // A list that cannot be dumped is written as an empty DefaultsValue.
      return {};
    }
  } else {
    return v;
  }
}

// Calls `f` with the setting's index as a compile-time constant.
template <class F, std::size_t... I>
void withIndex(settingsTable::Setting s, F&& f, std::index_sequence<I...>) {
  ((static_cast<std::size_t>(s) == I ? (f(std::integral_constant<std::size_t, I>{}), 0) : 0), ...);
}
// The fold in the overload above compares s with every index, so f runs once for a setting inside
// the table and not at all for one outside it.
template <class F>
void withIndex(settingsTable::Setting s, F&& f) {
  withIndex(s, std::forward<F>(f), std::make_index_sequence<settingsTable::kCount>{});
}

}  // namespace

// at() throws std::out_of_range for a setting beyond the table.
std::string_view Prefs::key(Setting s) { return kKeys.at(static_cast<std::size_t>(s)); }

Scope Prefs::scope(Setting s) { return kScopes.at(static_cast<std::size_t>(s)); }

// Both conversions search kStoredKeys linearly and return the first match. A number or code not in
// the table has no counterpart.
std::optional<std::uint16_t> Prefs::hotkeyFromStored(std::int64_t stored) {
  for (const auto& [old, code] : kStoredKeys) {
    if (old == stored) return code;
  }
  return std::nullopt;
}

std::optional<std::int64_t> Prefs::storedHotkey(std::uint16_t keyCode) {
  for (const auto& [old, code] : kStoredKeys) {
    if (code == keyCode) return old;
  }
  return std::nullopt;
}

// Values are loaded at construction, so the getters are usable at once.
Prefs::Prefs(std::shared_ptr<platform::Defaults> defaults) : d(std::move(defaults)) { load(); }

template <std::size_t... I>
void Prefs::loadRows(std::index_sequence<I...>) {
  ((std::get<I>(values_) = readStored<typename std::tuple_element_t<I, decltype(kTable)>::Type>(
                               *d, std::string(std::get<I>(kTable).key))
                               .value_or(std::get<I>(kTable).fallback())),
   ...);
}

void Prefs::load() {
  loadRows(std::make_index_sequence<settingsTable::kCount>{});
  // The never-read list is pushed into Privacy at load, so privacy checks match the stored setting
  // from the start.
  Privacy::setUserNeverRead({neverReadApps().begin(), neverReadApps().end()});
}

std::uint64_t Prefs::addObserver(Observer observer) { return observers_.add(std::move(observer)); }

void Prefs::removeObserver(std::uint64_t token) { observers_.remove(token); }

Observers<Prefs::Setting>::Subscription Prefs::subscribe(Observer observer) { return observers_.subscribe(std::move(observer)); }

void Prefs::publish(Setting s) { observers_.notify(s); }

void Prefs::changed(Setting s) {
  if (onChange) onChange(s);
}

template <Prefs::Setting s>
void Prefs::set(settingsTable::TypeOf<s> v) {
  constexpr auto i = static_cast<std::size_t>(s);
  // The in-memory value changes and observers are told before the defaults are written. Observers
  // reading back see the new value.
  std::get<i>(values_) = std::move(v);
  publish(s);
  d->set(std::string(std::get<i>(kTable).key), toStored(std::get<i>(values_)));
  switch (std::get<i>(kTable).scope) {
    case Scope::reading:
      changed(s);
      break;
    case Scope::nextRun:
      // A nextRun setting is only stored here; nothing is applied now.
      break;
    case Scope::taskbar:
      // The activation policy follows showInTaskbar: regular when shown, accessory when hidden.
      platform::activation::setPolicy(showInTaskbar() ? platform::activation::Policy::regular
                                                      : platform::activation::Policy::accessory);
      break;
    case Scope::privacy:
      // Privacy gets the new list before onChange runs.
      Privacy::setUserNeverRead({neverReadApps().begin(), neverReadApps().end()});
      changed(s);
      break;
  }
}

void Prefs::setHotkeyCode(std::uint16_t v) { set<Setting::hotkeyCode>(v); }
void Prefs::setVendor(Vendor v) { set<Setting::vendor>(v); }
void Prefs::setSpeed(float v) { set<Setting::speed>(v); }
void Prefs::setAlwaysOnListening(bool v) { set<Setting::alwaysOnListening>(v); }
void Prefs::setSound(bool v) { set<Setting::sound>(v); }
void Prefs::setOnboardingDone(bool v) { set<Setting::onboardingDone>(v); }
void Prefs::setSaveCaptures(bool v) { set<Setting::saveCaptures>(v); }
void Prefs::setHighlightAsItReads(bool v) { set<Setting::highlightAsItReads>(v); }
void Prefs::setHighlightWords(bool v) { set<Setting::highlightWords>(v); }
void Prefs::setFocusMode(bool v) { set<Setting::focusMode>(v); }
void Prefs::setShowInTaskbar(bool v) { set<Setting::showInTaskbar>(v); }
void Prefs::setLaunchAtLogin(bool v) { set<Setting::launchAtLogin>(v); }
void Prefs::setRememberListening(bool v) { set<Setting::rememberListening>(v); }
void Prefs::setHistoryKeepDays(std::int64_t v) { set<Setting::historyKeepDays>(v); }
void Prefs::setStudioVoice(bool v) { set<Setting::studioVoice>(v); }
void Prefs::setInworldVoice(std::string v) { set<Setting::inworldVoice>(std::move(v)); }
void Prefs::setCartesiaVoice(std::string v) { set<Setting::cartesiaVoice>(std::move(v)); }
void Prefs::setOnDeviceVoice(std::string v) { set<Setting::onDeviceVoice>(std::move(v)); }
void Prefs::setAppearance(std::string v) { set<Setting::appearance>(std::move(v)); }
void Prefs::setNeverReadApps(std::vector<std::string> v) { set<Setting::neverReadApps>(std::move(v)); }
void Prefs::setPronunciations(std::vector<Pronunciation> v) { set<Setting::pronunciations>(std::move(v)); }

bool Prefs::flag(Setting s) const {
  // A setting that is not a bool reads as false.
  bool on = false;
  withIndex(s, [&](auto i) {
    if constexpr (std::is_same_v<std::tuple_element_t<i, decltype(values_)>, bool>) on = std::get<i>(values_);
  });
  return on;
}

void Prefs::setFlag(Setting s, bool on) {
  withIndex(s, [&](auto i) {
    // Settings that are not bools are ignored. Bool settings go through set, with the same
    // observers, storage and scope effects.
    if constexpr (std::is_same_v<std::tuple_element_t<i, decltype(values_)>, bool>) {
      set<static_cast<Setting>(i())>(on);
    }
  });
}

json::Json Prefs::toJson() const {
  json::Json out = json::Json::object();
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((out[std::string(std::get<I>(kTable).key)] = std::get<I>(values_)), ...);
  }(std::make_index_sequence<settingsTable::kCount>{});
  return out;
}

EngineConfig Prefs::engineConfig() const {
  EngineConfig c;  // the defaults supply the vendors' default voices and fixed models
  // The model is picked by the studioVoice flag. Empty voice choices keep EngineConfig's defaults,
  // while the on-device voice is copied as it is, even when empty.
  c.inworldModel = studioVoice() ? "inworld-tts-2" : "inworld-tts-2-flash";
  if (!inworldVoice().empty()) c.inworldVoice = inworldVoice();
  c.cartesiaModel = "sonic-3.6";
  if (!cartesiaVoice().empty()) c.cartesiaVoice = cartesiaVoice();
  c.cartesiaVersion = "2026-08-14";
  c.onDeviceVoice = onDeviceVoice();
  return c;
}

}  // namespace orvak
