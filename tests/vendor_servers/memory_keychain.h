// A keychain in memory, so engine tests decide which keys exist without touching the desktop's.
#pragma once

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/keychain.h"
#include "speech/secrets.h"

namespace orvak::test {

class MemoryKeychain final : public platform::Keychain {
 public:
  std::optional<std::string> find(const std::string& service, const std::string&) override {
    std::lock_guard lock(mutex_);
    auto it = items_.find(service);
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }
  bool add(const std::string& service, const std::string&, const std::string&, const std::string& secret) override {
    std::lock_guard lock(mutex_);
    items_[service] = secret;
    return true;
  }
  void remove(const std::string& service, const std::string&) override {
    std::lock_guard lock(mutex_);
    if (!keepOnRemove) items_.erase(service);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
  }
  // A keyring that refuses removals: every item stays.
  std::atomic<bool> keepOnRemove{false};

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> items_;
};

// An empty memory keychain with `keys` stored in it; the key variables are cleared, so that only
// the keychain answers.
inline std::shared_ptr<MemoryKeychain> memoryKeychain(const std::map<std::string, std::string>& keys) {
  for (const char* v : {"INWORLD_API_KEY", "CARTESIA_API_KEY", "ACCOUNT_API_KEY"}) unsetenv(v);
  auto chain = std::make_shared<MemoryKeychain>();
  for (const auto& [name, key] : keys) chain->add("orvak-" + name, "orvak", name, key);
  return chain;
}

// Secrets over memoryKeychain(keys).
inline std::shared_ptr<Secrets> memorySecrets(const std::map<std::string, std::string>& keys) {
  return std::make_shared<Secrets>(memoryKeychain(keys));
}

}  // namespace orvak::test
