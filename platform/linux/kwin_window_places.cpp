#include "platform/linux/kwin_window_places.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/base/dispatch.h"
#include "core/base/log.h"
#include "platform/linux/dbus_client.h"

namespace orvak::kwin {

namespace {

constexpr const char* kKWin = "org.kde.KWin";
constexpr const char* kScripting = "org.kde.kwin.Scripting";
constexpr const char* kScript = "org.kde.kwin.Script";
constexpr const char* kPlacesPath = "/org/orvak/WindowPlaces";
constexpr const char* kPlacesInterface = "org.orvak.WindowPlaces";
constexpr int kCallTimeoutMs = 1000;
// A script's answer takes a few milliseconds; a compositor busy for longer leaves this pass
// without a place, and the band waits for the next.
constexpr double kAnswerTimeout = 0.5;

// What the script's calls bring while one question is asked.
struct Answer {
  std::string token;
  std::vector<WindowPlace> windows;
  bool done = false;
};

DBusHandlerResult onCall(DBusConnection* connection, DBusMessage* message, void* data) {
  auto* answer = static_cast<Answer*>(data);
  const bool place = dbus_message_is_method_call(message, kPlacesInterface, "place");
  const bool frame = dbus_message_is_method_call(message, kPlacesInterface, "frame");
  const bool done = dbus_message_is_method_call(message, kPlacesInterface, "done");
  if (!place && !frame && !done) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  if (DBusMessage* reply = dbus_message_new_method_return(message)) {
    dbus_connection_send(connection, reply, nullptr);
    dbus_message_unref(reply);
  }
  const auto args = dbus::decodeArguments(message);
  // Every call carries the question's token first: a late answer to an earlier question is dropped.
  if (args.empty() || args[0].text() == nullptr || *args[0].text() != answer->token) return DBUS_HANDLER_RESULT_HANDLED;
  if (done) {
    answer->done = true;
  } else if (place && args.size() >= 7) {
    WindowPlace w;
    if (const auto* caption = args[1].text()) w.caption = *caption;
    w.bounds = {args[2].number().value_or(0), args[3].number().value_or(0), args[4].number().value_or(0),
                args[5].number().value_or(0)};
    w.active = args[6].boolean().value_or(false);
    w.frame = w.bounds;  // until its frame comes
    answer->windows.push_back(std::move(w));
  } else if (frame && args.size() >= 5 && !answer->windows.empty()) {
    // The frame of the window told just before: KWin's callDBus passes nine arguments at most.
    answer->windows.back().frame = {args[1].number().value_or(0), args[2].number().value_or(0),
                                    args[3].number().value_or(0), args[4].number().value_or(0)};
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}

DBusMessage* callBlocking(DBusConnection* c, DBusMessage* m) {
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, m, kCallTimeoutMs, &error);
  dbus_message_unref(m);
  dbus_error_free(&error);
  return reply;
}

// The script: each window of the process, then the end, both sent back to us.
std::string scriptFor(pid_t pid, const std::string& us, const std::string& token) {
  const std::string call = "callDBus(\"" + us + "\", \"" + kPlacesPath + "\", \"" + kPlacesInterface + "\", ";
  // KWin 6 lists windows with windowList(), KWin 5 with clientList().
  return "const wins = workspace.windowList ? workspace.windowList() : workspace.clientList();\n"
         "for (let i = 0; i < wins.length; ++i) {\n"
         "  const w = wins[i];\n"
         "  if (w.pid != " + std::to_string(pid) + ") continue;\n"
         "  const g = w.bufferGeometry, f = w.frameGeometry;\n"
         "  " + call + "\"place\", \"" + token + "\", w.caption, g.x, g.y, g.width, g.height, w.active);\n"
         "  " + call + "\"frame\", \"" + token + "\", f.x, f.y, f.width, f.height);\n"
         "}\n" +
         call + "\"done\", \"" + token + "\");\n";
}

}  // namespace

std::unique_ptr<KWinWindowPlaces> KWinWindowPlaces::open() {
  DBusConnection* c = dbus::openPrivateSession();
  if (c == nullptr) return nullptr;
  DBusError error;
  dbus_error_init(&error);
  const bool kwin = dbus_bus_name_has_owner(c, kKWin, &error);
  dbus_error_free(&error);
  if (!kwin) {
    dbus::closePrivate(c);
    return nullptr;
  }
  return std::unique_ptr<KWinWindowPlaces>(new KWinWindowPlaces(c));
}

KWinWindowPlaces::~KWinWindowPlaces() {
  dbus::closePrivate(connection_);
}

std::optional<std::vector<WindowPlace>> KWinWindowPlaces::windowsOf(pid_t pid) {
  std::lock_guard lock(lock_);
  Answer answer;
  answer.token = "q" + std::to_string(++next_);
  const DBusObjectPathVTable vtable{nullptr, &onCall, nullptr, nullptr, nullptr, nullptr};
  if (!dbus_connection_register_object_path(connection_, kPlacesPath, &vtable, &answer)) return std::nullopt;
  const std::string plugin = "orvak_places_" + std::to_string(getpid()) + "_" + answer.token;

  // KWin reads the script from a file: in the runtime folder, which the compositor shares with
  // its session's programs wherever it runs, rather than in a /tmp it may not see.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string pathText = std::string(runtime && *runtime ? runtime : "/tmp") + "/orvak-kwin-XXXXXX.js";
  char* path = pathText.data();
  const int fd = mkstemps(path, 3);
  std::optional<std::vector<WindowPlace>> out;
  if (fd >= 0) {
    const std::string text = scriptFor(pid, dbus_bus_get_unique_name(connection_), answer.token);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    DBusMessage* load = dbus_message_new_method_call(kKWin, "/Scripting", kScripting, "loadScript");
    const char* file = path;
    const char* name = plugin.c_str();
    dbus_message_append_args(load, DBUS_TYPE_STRING, &file, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusMessage* loaded = written ? callBlocking(connection_, load) : (dbus_message_unref(load), nullptr);
    dbus_int32_t id = -1;
    if (loaded != nullptr) {
      dbus_message_get_args(loaded, nullptr, DBUS_TYPE_INT32, &id, DBUS_TYPE_INVALID);
      dbus_message_unref(loaded);
    }
    if (id >= 0 && run(id)) {
      const double deadline = dispatch::monotonicSeconds() + kAnswerTimeout;
      while (!answer.done && dispatch::monotonicSeconds() < deadline) {
        if (!dbus_connection_read_write_dispatch(connection_, 20)) break;
      }
      DBusMessage* unload = dbus_message_new_method_call(kKWin, "/Scripting", kScripting, "unloadScript");
      dbus_message_append_args(unload, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
      if (DBusMessage* r = callBlocking(connection_, unload)) dbus_message_unref(r);
    }
    ::unlink(path);
  }
  dbus_connection_unregister_object_path(connection_, kPlacesPath);
  if (answer.done) out = std::move(answer.windows);
  return out;
}

bool KWinWindowPlaces::run(int id) {
  // KWin 6 puts a loaded script at /Scripting/Script<id>, KWin 5 at /<id>: the first that runs is
  // the one asked from then on.
  const std::string paths[] = {"/Scripting/Script" + std::to_string(id), "/" + std::to_string(id)};
  for (std::size_t i = scriptPath_ ? *scriptPath_ : 0; i < std::size(paths); ++i) {
    DBusMessage* ran = callBlocking(connection_, dbus_message_new_method_call(kKWin, paths[i].c_str(), kScript, "run"));
    if (ran == nullptr) continue;
    dbus_message_unref(ran);
    if (!scriptPath_) Log::write("Workspace: KWin runs its scripts at " + paths[i]);
    scriptPath_ = i;
    return true;
  }
  return false;
}

ax::Rect WindowPlace::content() const {
  const double left = std::max(bounds.x, frame.x);
  const double top = std::max(bounds.y, frame.y);
  const double right = std::min(bounds.x + bounds.width, frame.x + frame.width);
  const double bottom = std::min(bounds.y + bounds.height, frame.y + frame.height);
  return {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

std::optional<WindowPlace> pickWindow(const std::vector<WindowPlace>& windows, const std::optional<std::string>& title) {
  for (const auto& w : windows) {
    if (w.active) return w;
  }
  if (title) {
    for (const auto& w : windows) {
      if (w.caption == *title) return w;
    }
  }
  if (windows.size() == 1) return windows.front();
  return std::nullopt;
}

}  // namespace orvak::kwin
