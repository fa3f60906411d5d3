/*
 * Looks up, stores and deletes named API keys and the account token, checking names and keys
 * before they reach the keychain. get reads the cache and the set of names known missing under the
 * mutex. With the mutex released, it then tries the environment variable from envName and finally
 * the keychain item built from service() and kAccount, and it records the outcome before
 * returning. save and remove write to the keychain first and then update or clear the cache, so
 * the next get sees the change without another look-up. source re-reads the environment on every
 * call and falls back on get for the keychain.
 */
#include "speech/secrets.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "core/text/text.h"

namespace orvak {

namespace {

// Every item uses this one account, so only the service name tells keys apart in the keychain.
constexpr std::string_view kAccount = "orvak";

std::string service(const std::string& name) { return "orvak-" + name; }

std::optional<std::string> environmentValue(const std::string& name) {
  // For example, "cartesia" reads CARTESIA_API_KEY. An empty value counts as unset and falls
  // through to the keychain.
  const char* v = std::getenv(Secrets::envName(name).c_str());
  if (v == nullptr || v[0] == '\0') return std::nullopt;
  return std::string(v);
}

}  // namespace

Secrets::Secrets(std::shared_ptr<platform::Keychain> keychain) : keychain_(std::move(keychain)) {}

std::string Secrets::envName(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-') {
      out.push_back('_');
    } else if (c >= 'a' && c <= 'z') {
      // Only ASCII lower case is shifted, so "my-key2" becomes MY_KEY2_API_KEY, and any other byte
      // passes through unchanged.
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    } else {
      out.push_back(c);
    }
  }
  return out + "_API_KEY";
}

bool Secrets::isPlausible(std::string_view key) {
  static constexpr std::string_view kAllowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_+/=.:";
  // Every allowed character is ASCII, so bytes and characters count alike here.
  if (key.size() < 8 || key.size() > 512) return false;
  return key.find_first_not_of(kAllowed) == std::string_view::npos;
}

bool Secrets::isValidName(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

std::optional<std::string> Secrets::get(const std::string& name) const {
  if (!isValidName(name)) return std::nullopt;
  {
    std::lock_guard lock(lock_);
    // A cached value wins even if the environment has changed since; only save, remove or forget
    // replace it.
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    if (missing_.count(name) != 0) return std::nullopt;
  }
  std::optional<std::string> found = environmentValue(name);
  if (!found) {
    // Output that is not UTF-8 counts as no output: a key is text.
    if (auto secret = keychain_ ? keychain_->find(service(name), std::string(kAccount)) : std::nullopt;
        secret && text::isValidUtf8(*secret)) {
      const auto trimmed = text::trim(*secret);
      // A keychain value that trims to nothing counts as absent, so the name is remembered as
      // missing.
      if (!trimmed.empty()) found = std::string(trimmed);
    }
  }
  std::lock_guard lock(lock_);
  if (found) {
    cache_[name] = *found;
  } else {
    missing_.insert(name);
  }
  return found;
}

bool Secrets::has(const std::string& name) const { return get(name).has_value(); }

std::optional<std::string> Secrets::source(const std::string& name) const {
  if (isValidName(name) && environmentValue(name)) return "environment (" + envName(name) + ")";
  if (has(name)) return std::string(kKeyringSource);
  return std::nullopt;
}

std::optional<std::string> Secrets::save(const std::string& name, const std::string& key) {
  const std::string trimmed(text::trim(key));
  // The check runs on the trimmed key, so surrounding whitespace is accepted but never stored.
  if (!isPlausible(trimmed)) return std::string("That doesn't look like an API key (unexpected characters or length).");
  if (!isValidName(name)) return std::string(kWriteFailed);
  if (!keychain_ || !keychain_->add(service(name), std::string(kAccount), "Orvak " + name + " API key", trimmed)) {
    return std::string(kWriteFailed);
  }
  std::lock_guard lock(lock_);
  cache_[name] = trimmed;
  // The name leaves the missing set, so it is never recorded as both found and missing.
  missing_.erase(name);
  return std::nullopt;
}

void Secrets::remove(const std::string& name) {
  if (keychain_ && isValidName(name)) keychain_->remove(service(name), std::string(kAccount));
  // forget clears every name, not just this one, so all keys are looked up afresh afterwards.
  forget();
}

void Secrets::forget() {
  std::lock_guard lock(lock_);
  cache_.clear();
  missing_.clear();
}

}  // namespace orvak
