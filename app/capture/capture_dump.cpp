/*
 * Writes one capture to disk for inspection: a JSON file with the capture's metadata, its cleaned
 * result and the walk's nodes, and a text file with the cleaned text. Both files share a name made
 * from the local wall time and the app name. Each file is written on its own, so a failure in one
 * still leaves the other.
 */
#include "app/capture/capture_dump.h"

#include <ctime>
#include <cstdio>

#include "core/base/atomic_file.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/paths.h"
#include "core/base/private_files.h"
#include "core/base/timing.h"

namespace orvak::CaptureDump {

namespace {

bool isAsciiAlphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

// For example, wallMillis 1234 gives seconds 1 and millis 234. The name ends "-234-" followed by
// the app part.
std::string baseName(std::string_view appName, std::int64_t wallMillis) {
  std::int64_t seconds = wallMillis / 1000;
  std::int64_t millis = wallMillis % 1000;
  // C++ % truncates toward zero, so -1 ms becomes millis 999 in the second before, -1.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  char ms[8];
  std::snprintf(ms, sizeof ms, "-%03d", static_cast<int>(millis));

  std::string name = std::string(stamp) + ms + "-";
  bool inRun = false;
  // Each run of other bytes, non-ASCII UTF-8 included, becomes one dash. For example, "Text Edit!"
  // becomes "Text-Edit-".
  for (char c : appName) {
    if (isAsciiAlphanumeric(c)) {
      name += c;
      inRun = false;
    } else if (!inRun) {
      name += '-';
      inRun = true;
    }
  }
  return name;
}

json::Json toJson(const Capture& capture, const WalkResult& walk, const std::string& timestamp) {
  json::Json meta = json::Json::object();
  json::put(meta, "timestamp", timestamp);
  json::put(meta, "appName", capture.appName);
  // A missing bundle id is written as "?".
  json::put(meta, "bundleId", capture.bundleId.value_or("?"));
  json::put(meta, "windowTitle", capture.windowTitle);
  json::put(meta, "url", capture.url);
  // The frame comes from the walk, not from the capture.
  json::put(meta, "windowFrame", walk.windowFrame);
  json::Json j = json::Json::object();
  j["meta"] = std::move(meta);
  j["clean"] = capture.clean;
  j["nodes"] = walk.nodes;
  return j;
}

void write(const Capture& capture, const WalkResult& walk) { write(capture, walk, OrvakPaths::captures()); }

void write(const Capture& capture, const WalkResult& walk, const std::filesystem::path& folder) {
  const std::int64_t now = dispatch::wallMillis();
  const std::string timestamp = Timestamp::formatMillis(now);
  std::error_code ec;
  // The error is dropped. A folder that cannot be made shows up as a failed write below.
  private_files::makeFolder(folder, ec);
  const std::string base = baseName(capture.appName, now);
  try {
    writeFileAtomically(folder / (base + ".json"), json::dump(toJson(capture, walk, timestamp)));
  } catch (const std::exception&) {
    // Text that cannot be encoded or a folder that cannot be written: no JSON file.
  }
  // A separate try, so the text file is still written when the JSON one failed.
  try {
    writeFileAtomically(folder / (base + ".txt"), capture.clean.text);
  } catch (const std::exception&) {
  }
}

}  // namespace orvak::CaptureDump
