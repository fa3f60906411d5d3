#include "app/voice/app_voice.h"
#include "app/shell/application.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/account/account.h"
#include "app/audio/earcon.h"
#include "app/controller/app_controller.h"
#include "app/feedback/crash_handler.h"
#include "app/feedback/feedback.h"
#include "app/prefs.h"
#include "app/shell/dbus_debug_bus.h"
#include "app/shell/dbus_session.h"
#include "app/shell/portal_look.h"
#include "app/shell/portal_shortcut.h"
#include "app/shell/qt_network.h"
#include "app/shell/single_instance.h"
#include "app/system/install_place.h"
#include "app/system/url_handler.h"
#include "app/views/app_look.h"
#include "app/views/desktop_font.h"
#include "app/views/look/caret_rest.h"
#include "app/views/look/window_activation.h"
#include "app/views/feedback/feedback_dialogs.h"
#include "app/views/keyboard_state_events.h"
#include "app/views/highlight/qt_overlay.h"
#include "app/views/menu/qt_tray.h"
#include "app/views/onboarding/onboarding_view.h"
#include "app/views/pill/pill_window.h"
#include "app/views/qt_main_queue.h"
#include "app/views/windows/qt_windows.h"
#include "app/voice_catalog/account_voice_source.h"
#include "app/voice_catalog/voice_catalog.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/private_files.h"
#include "platform/activation.h"
#include "platform/bundle.h"
#include "platform/defaults.h"
#include "platform/desktop.h"
#include "platform/display_session.h"
#include "platform/linux/desktop_settings.h"
#include "platform/linux/dictd_dictionary.h"
#include "platform/linux/espeak_synth.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "platform/linux/pulse_audio.h"
#include "platform/linux/secret_tool_keychain.h"
#include "platform/linux/webrtc_echo_canceller.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "platform/sim/sim_workspace.h"
#include "speech/net/net_thread.h"

namespace orvak::shell {

namespace {

namespace fs = std::filesystem;

// Holds `service` to the very end of the process, past the controller and the static destructors,
// for services whose callbacks may still report during exit. Once per type: a second run in the
// same process is handed the first one's.
template <class T>
const std::shared_ptr<T>& keptToTheEnd(std::shared_ptr<T> service) {
  static const auto* const kept = new std::shared_ptr<T>(std::move(service));
  return *kept;
}

// SIGINT and SIGTERM end the event loop: the handler only writes a byte, the loop reads it.
int gSignalFds[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto n = ::write(gSignalFds[1], &byte, 1);
}

void quitOnSignals(QObject* parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalFds) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalFds[0], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
    char byte = 0;
    [[maybe_unused]] const auto n = ::read(gSignalFds[0], &byte, 1);
    Log::write("quit: signal");
    QCoreApplication::quit();
  });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

// Regular: our windows appear in the task bar; accessory: they stay out of it. Only the windows
// that ask for it (the onboarding and main windows) follow; the pill and the band keep their
// own flags. Changing a window's flags hides it, so a shown window is shown again.
void applyActivationPolicy(platform::activation::Policy policy) {
  const bool tool = policy == platform::activation::Policy::accessory;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->property("orvakTaskbar").toBool() || w->windowFlags().testFlag(Qt::Tool) == tool) continue;
    const bool shown = w->isVisible();
    w->setWindowFlag(Qt::Tool, tool);
    if (shown) w->show();
  }
}

// The scene the workbench names, else the desktop the environment asks for (platform/desktop.h).
platform::Desktop loadDesktop(const Options& options) {
  if (options.scene) {
    auto scene = sim::SimDesktop::load(*options.scene);
    Log::write("desktop: simulated, " + options.scene->string());
    return {scene, std::make_shared<sim::SimWorkspace>(scene), std::make_shared<sim::SimEvents>(scene), scene, "sim"};
  }
  auto desktop = platform::makeDesktop();
  Log::write("desktop: " + desktop.kind);
  return desktop;
}

// What an older Orvak made, or one run under a looser umask, is made private again before anything
// is written: the library, the records and log, the settings and the crash reports.
void tightenOwnFolders() {
  for (const fs::path& folder : {OrvakPaths::support(), OrvakPaths::logs(), platform::Defaults::standardFile().parent_path()}) {
    private_files::tighten(folder);
  }
}

fs::path executablePath() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

}  // namespace

void quit() { QCoreApplication::quit(); }

namespace {

// A later start hands the running one the token its launcher gave it, as one more argument.
constexpr std::string_view kTokenArgument = "--activation-token=";

std::vector<std::string> withActivationToken(std::vector<std::string> args) {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const char* token = std::getenv(name); token != nullptr && *token != '\0') {
      args.push_back(std::string(kTokenArgument) + token);
      break;
    }
  }
  return args;
}

// The token among a later start's arguments, taken out of them.
std::optional<std::string> takeActivationToken(std::vector<std::string>& args) {
  std::optional<std::string> token;
  std::erase_if(args, [&](const std::string& a) {
    if (!a.starts_with(kTokenArgument)) return false;
    token = a.substr(kTokenArgument.size());
    return true;
  });
  return token;
}

// The services the controller is handed: the desktop's, the sound server's and the windows', each
// as the options replace it.
AppServices realServices(const platform::Desktop& desktop, const Options& options, const std::shared_ptr<Prefs>& prefs,
                         const std::shared_ptr<views::pill::PillWindow>& pillWindow) {
  AppServices services;
  services.ax = desktop.ax;
  services.events = desktop.events;
  services.workspace = desktop.workspace;
  services.microphone = options.microphone ? options.microphone : platform::makePulseMicrophone("Orvak");
  services.openDesktopSettings = platform::openDesktopSettings;
  services.canOpenDesktopSettings = platform::canOpenDesktopSettings;
  services.network = std::make_shared<QtNetwork>();
  services.session = options.session
                         ? options.session
                         : std::make_shared<DbusSession>(QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
                                                         static_cast<std::uint32_t>(::getpid()));
  // The process's view, kept for the process: its watches may still call back during exit.
  services.audioHardware = options.audioHardware
                               ? options.audioHardware
                               : keptToTheEnd(std::shared_ptr<platform::AudioHardware>(
                                     platform::makePulseAudioHardware("Orvak")));
  services.notifications = std::make_shared<platform::NotificationCenter>();
  services.synth = platform::makeEspeakSynth();
  services.secrets = std::make_shared<Secrets>(platform::makeSecretToolKeychain());
  // Device changes and sample ends may still report during exit, and voice lists and samples still
  // arrive: the graph and the catalogue playing on it outlive the controller.
  services.graph = keptToTheEnd(AudioGraph::make(platform::chooseOutputAudioDevice("Orvak")));
  services.voices = keptToTheEnd(VoiceCatalog::make(VoiceCatalog::defaultCacheFile(), *services.graph));
  // A cue sound may still be playing at exit.
  services.playSound = [cues = keptToTheEnd(std::make_shared<Earcon::Players>(
                            [] { return platform::chooseOutputAudioDevice("Orvak"); }))](Earcon::Kind kind) {
    cues->play(kind);
  };
  services.pillPanel = pillWindow;
  services.screens = pillWindow;
  services.prefs = prefs;
  services.makeOverlay = views::highlight::QtHighlightOverlay::factory();
  services.makeVoice = [makeInput = options.makeMicInput](const VoiceCommandParts& parts) {
    VoiceDevices devices;
    devices.input = makeInput ? makeInput() : platform::makePulseAudioInput("Orvak");
    devices.makeRecognizer = [](const std::vector<std::string>& phrases) {
      return platform::makePocketsphinxRecognizer(phrases);
    };
    devices.makeCanceller = platform::makeWebrtcEchoCanceller;
    devices.dictionary = platform::makeDictdDictionary();
    return makeAppVoice(parts, std::move(devices));
  };
  const auto account = Account::make(services.secrets, prefs->d);
  services.account = account;
  if (QDBusConnection::sessionBus().isConnected()) services.debugBus = std::make_shared<DbusDebugBus>();
  services.reloadVoices = [account, voices = services.voices, source = std::make_shared<AccountVoiceSource>(*account)] {
    voices->load(*source);
  };
  services.offerCrashReport = [feedback = Feedback::Parts{services.secrets, prefs->d}] {
    Feedback::offerCrashReport(std::make_shared<views::feedback::QtFeedbackDialogs>(), feedback);
  };
  services.makeWindows = [](WindowsHosts hosts) {
    views::windows::QtWindows::Roots roots;
    roots.onboarding = [onboarding = std::move(hosts.onboarding)](WindowsHost&, std::function<void()> finish) -> QWidget* {
      return new views::onboarding::OnboardingView(
          onboarding(std::move(finish), [] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    };
    views::windows::QtWindows::Hooks hooks;
    hooks.desktopLook = [] { return std::make_unique<PortalLook>(QDBusConnection::sessionBus()); };
    return std::make_unique<views::windows::QtWindows>(std::move(hosts.windows), std::move(roots), std::move(hooks));
  };
  services.menuHooks.open = [](const fs::path& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
  };
  services.menuHooks.quit = [] { QCoreApplication::quit(); };
  services.menuHooks.feedback = [feedback = Feedback::Parts{services.secrets, prefs->d}](
                                    std::optional<std::string> email) {
    Feedback::showForm(email, std::make_shared<views::feedback::QtFeedbackDialogs>(), feedback);
  };
  services.makeStatusMenu = [](std::unique_ptr<MenuHost> host) -> std::unique_ptr<StatusMenu> {
    auto tray = std::make_shared<views::menu::QtTray>();
    // The windows' listener says it when the desktop's look cannot be followed.
    tray->followDesktopLook(std::make_unique<PortalLook>(QDBusConnection::sessionBus(), false));
    auto menu = std::make_unique<TrayStatusMenu>(std::move(host), tray);
    TrayStatusMenu* m = menu.get();
    tray->attach([m] { return m->rows(); }, [m](menu::Action a, const std::string& v) { m->perform(a, v); });
    return menu;
  };
  return services;
}

}  // namespace

int run(int argc, char** argv, const std::vector<std::string>& args, const Options& options) {
  // Without a display the windows are drawn offscreen, so the rest still runs (and says so); on
  // Wayland they stay on X11 through XWayland, where the pill and the band can be placed exactly and
  // never take the focus.
  const auto session = platform::chooseQtPlatform();
  const bool headless = session == platform::DisplaySession::none;
  // Our own windows on the accessibility bus whether or not the desktop's switch was on at start:
  // the first-run window reads itself on its try-it step, right after the user switched it on.
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 0);
  // Made before anything else: the engines' network thread would otherwise make a plain core
  // application of its own.
  QApplication qapp(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  views::useQtMainQueue();
  views::leaveButtonsOutOfKeyboardState();
  look::restCaretWhenIdle();
  if (headless) Log::write("display: none, windows are drawn offscreen");
  tightenOwnFolders();
  // The system writes no crash reports for us: a crash leaves one of ours, offered next launch.
  if (!crash::install(Feedback::crashFolder())) Log::write("launch: crash reports unavailable");

  std::shared_ptr<AppController> controller;
  std::vector<std::vector<std::string>> early;  // arguments that arrived before the controller
  auto onOpen = [&](std::vector<std::string> urls) {
    if (!controller) {
      early.push_back(std::move(urls));
      return;
    }
    // The window this start brings forward may take the focus: the launcher's token says the user
    // asked. Used now or never.
    look::setActivationToken(takeActivationToken(urls));
    if (urls.empty()) {
      controller->reopen();
    } else {
      controller->open(urls);
    }
    look::setActivationToken(std::nullopt);
  };
  std::optional<SingleInstance> instance;
  if (options.singleInstance) {
    instance.emplace(platform::bundle::identifier(), withActivationToken(args), onOpen);
    if (instance->role() == SingleInstance::Role::forwarded) return 0;
    if (instance->role() == SingleInstance::Role::refused) return 1;
    if (const fs::path exe = executablePath(); !exe.empty()) {
      UrlHandler::setUp(exe, installPlace::isInstalled(exe, OrvakPaths::home()));
    }
  }
  // On Wayland the key is not heard in every window: a chord the desktop binds reads there too.
  // Asked before anything else of ours talks to the desktop: the portal ties our connection to the
  // application id it first knows it by, and an earlier call to it on the session bus (the
  // desktop's look, a notification) would leave us known by none, which GNOME refuses to bind for.
  std::optional<PortalShortcut> chord;
  std::optional<std::string> chordNote;  // said before the controller was there to show it
  if (session == platform::DisplaySession::wayland) {
    chord.emplace(QDBusConnection::sessionBus(), platform::bundle::identifier(), [&controller] {
      if (controller) {
        Log::write("trigger: the desktop portal's chord");
        controller->trigger("hotkey", -1);
      }
    });
    chord->onSettled = [&controller, &chordNote](bool, const std::string& sentence) {
      if (controller) {
        controller->tester().setChordNote(sentence);
      } else {
        chordNote = sentence;
      }
    };
  }

  // The controller keeps it (AppServices::prefs) for as long as anything it made reads the settings.
  const auto prefs = std::make_shared<Prefs>(platform::Defaults::openStandard());
  platform::activation::setHandler(applyActivationPolicy);
  platform::activation::setPolicy(prefs->showInTaskbar() ? platform::activation::Policy::regular
                                                      : platform::activation::Policy::accessory);
  views::AppLook::apply(prefs->appearance());
  // Before any window is made: each keeps the fonts it was made with.
  views::followDesktopFontSize();

  const platform::Desktop desktop = loadDesktop(options);
  const auto keyboard = std::dynamic_pointer_cast<sim::SimEvents>(desktop.events);
  const auto pillWindow = std::make_shared<views::pill::PillWindow>();
  controller = AppController::make(realServices(desktop, options, prefs, pillWindow));
  pillWindow->attach(controller->pill().model(), [weak = std::weak_ptr(controller)](bool inside) {
    if (auto c = weak.lock()) c->pill().hovered(inside);
  });
  // The pill's buttons by keyboard: the key watch hears the chord in whichever window is in front.
  if (desktop.events) {
    desktop.events->addKeyMonitor([pill = std::weak_ptr(pillWindow)](const platform::KeyEvent& e) {
      if (auto w = pill.lock(); w && views::pill::PillWindow::isKeyboardChord(e)) w->takeKeyboard();
    });
  }

  if (chordNote) controller->tester().setChordNote(*chordNote);

  QObject::connect(&qapp, &QGuiApplication::applicationStateChanged, &qapp,
                   [weak = std::weak_ptr(controller)](Qt::ApplicationState s) {
                     if (auto c = weak.lock(); c && s == Qt::ApplicationActive) c->becameActive();
                   });
  quitOnSignals(&qapp);
  dispatch::main().async([&] {
    controller->launch();
    for (auto& urls : early) onOpen(std::move(urls));
    early.clear();
    if (!args.empty()) controller->open(args);
    if (options.onLaunched) options.onLaunched(*controller, keyboard.get(), desktop.simulated.get());
  });
  if (options.runFor) QTimer::singleShot(static_cast<int>(*options.runFor * 1000), &qapp, &QCoreApplication::quit);
  const int status = QApplication::exec();
  // In order, while Qt is whole: the controller lets go of its engines, whose requests (a voice
  // warm-up, a read's sentences) are aborted; then the network thread stops, taking the account's
  // session and whatever the kept services still had running.
  controller.reset();
  net::NetThread::stopShared();
  Log::flush();
  return status;
}

}  // namespace orvak::shell
