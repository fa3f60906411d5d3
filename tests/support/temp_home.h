// A private home for the test process: HOME and the XDG folders point into a fresh temporary
// folder, so no test ever touches the real user's files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvak::test {

// The temporary home set up before the first test runs.
const std::filesystem::path& tempHome();

// A fresh, empty folder under the temporary home, unique per call.
std::filesystem::path freshDir(const std::string& hint = "t");

// The environment that gives a started program `home` as its HOME and its XDG config, data and
// cache folders inside it, so it reads no settings or session of another run.
std::vector<std::string> homeEnvironment(const std::filesystem::path& home);

// Sets an environment variable for as long as it lives, then puts back what was there (or nothing).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace orvak::test
