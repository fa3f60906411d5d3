/*
 * Runs one developer mode in place of the application and turns its result into an exit code.
 * runDeveloperMode checks the modes in a fixed order, and each mode builds the Qt application it
 * needs. The two modes that talk to the running application post on the debug bus and pump events
 * until its answer arrives or the wait ends. The image exports choose a Qt platform before their
 * QGuiApplication exists, so they also work without a display.
 */
#include "app/shell/developer_modes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/render_voice.h"
#include "app/shell/dbus_debug_bus.h"
#include "app/views/look/app_icon.h"
#include "app/views/look/brand_export.h"
#include "core/base/dispatch.h"
#include "platform/display_session.h"
#include "platform/linux/secret_tool_keychain.h"
#include "speech/inworld_engine.h"
#include "speech/vendor.h"

namespace orvak::shell {

namespace {

namespace fs = std::filesystem;

// Seconds the --trigger mode waits for the running application's timing record.
constexpr double kTriggerWait = 25;
// A running channel answers a control at once; a loaded machine gets a few seconds.
constexpr double kControlWait = 3;
constexpr double kRenderWait = 120;

// The argument after `option`: none when the option is absent; "" when it is last.
std::optional<std::vector<std::string>> after(const std::vector<std::string>& args, const char* option) {
  // Only the first occurrence counts, and everything after it comes back; the list is empty when
  // the option is last.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == option)
      return std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  }
  return std::nullopt;
}

// Runs Qt's events in short slices until `done` or `seconds` pass.
bool pump(const std::function<bool()>& done, double seconds, int sliceMs) {
  QElapsedTimer timer;
  timer.start();
  // Each round sleeps at least sliceMs. At the control wait of 3 s with 20 ms slices, that makes
  // at most about 150 rounds.
  while (!done() && timer.elapsed() < static_cast<qint64>(seconds * 1000)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    QThread::msleep(static_cast<unsigned long>(sliceMs));
  }
  // Asked once more, so an answer that came during the last slice still counts.
  return done();
}

int trigger(int argc, char** argv, const std::string& options) {
  QCoreApplication app(argc, argv);
  DbusDebugBus bus;
  std::optional<std::string> answer;
  // The observer is set before posting, so an answer sent quickly is not missed.
  bus.observe(DebugNames::result(), [&answer](const std::string& payload) { answer = payload; });
  bus.post(DebugNames::trigger(), options);
  pump([&] { return answer.has_value(); }, kTriggerWait, 20);
  std::printf("%s\n", answer ? answer->c_str() : "timeout (is Orvak running with debugControl on?)");
  // Exit 1 means nothing answered within the wait.
  return answer ? 0 : 1;
}

int control(int argc, char** argv, const std::string& command) {
  QCoreApplication app(argc, argv);
  DbusDebugBus bus;
  std::optional<std::string> answer;
  bus.observe(DebugNames::controlled(), [&answer](const std::string& payload) { answer = payload; });
  bus.post(DebugNames::control(), command);
  pump([&] { return answer.has_value(); }, kControlWait, 20);
  // Exit codes: 1 when nothing answered, 2 when the command was answered "unknown", 0 otherwise.
  if (!answer) {
    std::printf("the debug control channel is off (is Orvak running with debugControl on?)\n");
    return 1;
  }
  if (*answer == "unknown") {
    std::printf("unknown control: %s\n", command.c_str());
    return 2;
  }
  return 0;
}

// Images need a GUI application; without a display it draws offscreen.
void guiEnvironment() {
  platform::chooseQtPlatform();
}

int exportIconset(int argc, char** argv, const fs::path& dir) {
  guiEnvironment();
  QGuiApplication app(argc, argv);
  std::error_code ec;
  fs::create_directories(dir, ec);
  // An @2x row doubles its pixels, so "32x32@2x" is 64 px; each row is written as icon_<name>.png.
  const std::pair<const char*, int> rows[] = {
      {"16x16", 16},       {"16x16@2x", 32}, {"32x32", 32},       {"32x32@2x", 64}, {"48x48", 48}, {"128x128", 128},
      {"128x128@2x", 256}, {"256x256", 256}, {"256x256@2x", 512}, {"512x512", 512}, {"512x512@2x", 1024}};
  for (const auto& [name, px] : rows) {
    QImage bitmap(px, px, QImage::Format_ARGB32_Premultiplied);
    // The bitmap is cleared first, so the icon's edges keep their transparency.
    bitmap.fill(Qt::transparent);
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, px, px), look::AppIcon::image());
    p.end();
    bitmap.save(QString::fromStdString((dir / (std::string("icon_") + name + ".png")).string()), "PNG");
  }
  return 0;
}

int renderVoice(const fs::path& file, const fs::path& out, const std::string& voice) {
  // This mode makes no Qt application; RenderVoice::run waits through the dispatch main loop.
  auto engine = InworldEngine::make("inworld-tts-2", voice,
                                    {.secrets = std::make_shared<Secrets>(platform::makeSecretToolKeychain())});
  const auto outcome =
      RenderVoice::run(file, out, engine, kRenderWait,
                       [](const std::function<bool()>& done, double s) { return dispatch::mainloop::runUntil(done, s); });
  std::printf("%s\n", outcome.line.c_str());
  return outcome.exitCode;
}

int exportBrand(int argc, char** argv, const fs::path& dir) {
  guiEnvironment();
  QGuiApplication app(argc, argv);
  const auto written = look::BrandExport::run(dir, std::cerr);
  // Exit 0 only when every expected brand file was written.
  return written.size() == look::BrandExport::fileNames().size() ? 0 : 1;
}

}  // namespace

std::optional<int> runDeveloperMode(int argc, char** argv, const std::vector<std::string>& args) {
  // --trigger runs even when nothing follows it, with empty options. Every mode below needs its
  // arguments; with too few, the check falls through, so "--render-voice FILE" alone reaches the
  // next check.
  if (const auto rest = after(args, "--trigger")) return trigger(argc, argv, rest->empty() ? "" : rest->front());
  if (const auto rest = after(args, "--export-iconset"); rest && !rest->empty()) {
    return exportIconset(argc, argv, rest->front());
  }
  if (const auto rest = after(args, "--render-voice"); rest && rest->size() >= 2) {
    return renderVoice((*rest)[0], (*rest)[1], rest->size() >= 3 ? (*rest)[2] : EngineConfig{}.inworldVoice);
  }
  if (const auto rest = after(args, "--export-brand"); rest && !rest->empty()) {
    return exportBrand(argc, argv, rest->front());
  }
  if (const auto rest = after(args, "--control"); rest && !rest->empty()) return control(argc, argv, rest->front());
  // None means no mode ran with its arguments, and unknownOption then reports a bare mode name as
  // needing them.
  return std::nullopt;
}

}  // namespace orvak::shell
