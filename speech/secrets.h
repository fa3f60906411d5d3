// Named secrets: the vendors' API keys ("inworld", "cartesia") and the account token ("account").
// A lookup tries an in-memory cache, then the environment variable <NAME>_API_KEY, then the login
// keychain (service "orvak-<name>", account "orvak"). Names found missing are remembered too, so
// an absent key costs one keychain look-up until save, remove or forget. Any thread may call.
//
// A process makes one over the desktop's keychain and hands it to whatever needs a key (the
// account client, the engine factory, the settings); tests make theirs over a keychain in memory.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/keychain.h"

namespace orvak {

class Secrets {
 public:
  // Without a keychain, no key is found in one and none can be saved; the environment still answers.
  explicit Secrets(std::shared_ptr<platform::Keychain> keychain);
  Secrets(const Secrets&) = delete;
  Secrets& operator=(const Secrets&) = delete;

  std::optional<std::string> get(const std::string& name) const;
  bool has(const std::string& name) const;
  // The source of a key found in the login keyring (or the cache), as `source` reports it.
  static constexpr const char* kKeyringSource = "keyring";
  // "environment (<VAR>)" when the variable holds a value, else kKeyringSource when get finds one.
  std::optional<std::string> source(const std::string& name) const;
  // Stores a key (trimmed); nullopt on success, else the sentence to show.
  std::optional<std::string> save(const std::string& name, const std::string& key);
  // What `save` says when the keyring refuses the key (or no keyring answers).
  static constexpr const char* kWriteFailed = "Couldn't save to your login keyring.";
  // Deletes the keychain item and forgets everything cached.
  void remove(const std::string& name);
  void forget();

  static std::string envName(std::string_view name);
  // 8 to 512 characters, each a letter, a digit or one of - _ + / = . :
  static bool isPlausible(std::string_view key);
  // Key names are short lower-case words: [a-z0-9-]{1,32}. Others never reach the keychain.
  static bool isValidName(std::string_view name);

 private:
  const std::shared_ptr<platform::Keychain> keychain_;
  // Guards the cache; never held while the keychain runs (its tool may be slow).
  mutable std::mutex lock_;
  mutable std::map<std::string, std::string> cache_;
  mutable std::set<std::string> missing_;
};

}  // namespace orvak
