/*
 * Wraps a shared VoiceController in the VoiceCommands interface. setEvents moves each event
 * callback onto the controller and its spoken-answers context, and the other members forward
 * straight to the controller, its listener or its transcriber. makeAppVoice builds the
 * controller's wiring from the given devices and parts, adding the hardware queries only when an
 * audio hardware view is supplied. It then sets the answer context's account and synth and a save
 * hook that posts the library-changed notification.
 */
#include "app/voice/app_voice.h"

#include "app/audio/audio_route.h"
#include "app/library/notifications.h"

namespace orvak {
namespace {

class AppVoice final : public VoiceCommands {
 public:
  explicit AppVoice(std::shared_ptr<VoiceController> c) : c_(std::move(c)) {}
  // The program lets go of its voice commands as it quits: the microphone closes here, on the
  // owner's thread, and no chunk left on the listener's queue keeps the controller for that
  // queue's thread to end during the process's exit.
  ~AppVoice() override { c_->listener().stop(); }
  // Copying is ruled out because each copy's destructor would stop the same shared listener.
  AppVoice(const AppVoice&) = delete;
  AppVoice& operator=(const AppVoice&) = delete;

  void setEvents(Events e) override {
    c_->onStatus = std::move(e.onStatus);
    c_->onStop = std::move(e.onStop);
    c_->onStartOver = std::move(e.onStartOver);
    c_->onReadFromHere = std::move(e.onReadFromHere);
    c_->libraryAsk = std::move(e.libraryAsk);
    c_->onWriteDoc = std::move(e.onWriteDoc);
    c_->onReadAt = std::move(e.onReadAt);
    auto& ctx = c_->answers().context;
    ctx.makeAnswerEngine = std::move(e.makeAnswerEngine);
    // The idle-page callback is adapted to the answers' reply form: with no callback given, or
    // when it answers with no page, the reply gets nullopt; otherwise the page's text and title
    // become an IdlePage.
    ctx.idlePage = [idlePage = std::move(e.idlePage)](SpokenAnswers::IdlePageReply reply) {
      if (!idlePage) return reply(std::nullopt);
      idlePage([reply](std::optional<Page> page) {
        if (!page) return reply(std::nullopt);
        reply(SpokenAnswers::IdlePage{page->text, page->title});
      });
    };
  }

  bool ready() const override { return c_->ready(); }
  void setup(std::function<void(std::optional<std::string>)> done) override { c_->setup(std::move(done)); }
  void setAlwaysOn(bool on) override { c_->setAlwaysOn(on); }
  void attach(const std::shared_ptr<Player>& player) override { c_->attach(player); }
  void holdDown(bool idle, bool library) override { c_->holdDown(idle, library); }
  void holdUp(bool cancelled) override { c_->holdUp(cancelled); }
  void reconnect() override { c_->listener().reconnect(); }
  void simulate(const std::string& text, bool idle) override { c_->simulate(text, idle); }
  std::optional<Player::Moment> holdRead(const std::shared_ptr<Player>& player) override {
    return c_->holdRead(player);
  }
  void keep(const VoiceCommand& command, const std::optional<Player::Moment>& moment,
            const std::shared_ptr<Player>& player) override {
    c_->keep(command, moment, player);
  }
  void inject(const std::string& file, const std::string& label, double peakDb) override {
    // The controller takes the peak level as a float, so the double is narrowed here.
    c_->inject(file, label, static_cast<float>(peakDb));
  }
  // Reports -1 when the transcriber has no preparation time to give.
  double prepareMs() const override { return c_->transcriber().prepareMs().value_or(-1); }
  bool echoCancellation() const override { return c_->listener().voiceProcessing(); }

 private:
  std::shared_ptr<VoiceController> c_;
};

}  // namespace

std::shared_ptr<VoiceCommands> makeVoiceCommands(std::shared_ptr<VoiceController> controller) {
  return std::make_shared<AppVoice>(std::move(controller));
}

std::shared_ptr<VoiceCommands> makeAppVoice(const VoiceCommandParts& parts, VoiceDevices devices) {
  VoiceController::Wiring w;
  w.listener = Listener::make({std::move(devices.input), parts.graph, std::move(devices.makeCanceller), {}});
  w.transcriber = Transcriber::make(std::move(devices.makeRecognizer));
  w.dictionary = std::move(devices.dictionary);
  w.store = parts.store;
  w.prefs = parts.prefs;
  w.graph = parts.graph;
  w.playSound = parts.playSound;
  // The three hardware queries are set only when parts carries a hardware view, each lambda
  // capturing that pointer by value; without it the wiring keeps these fields as
  // default-constructed.
  if (const auto hardware = parts.audioHardware) {
    w.othersRecording = [hardware] { return AudioRoute::othersRecording(*hardware); };
    w.appName = [hardware](const std::string& id) { return AudioRoute::appName(id, *hardware); };
    w.outputDeviceName = [hardware] { return Listener::outputDeviceName(*hardware); };
  }
  auto controller = VoiceController::make(std::move(w));
  controller->answers().context.account = parts.account;
  controller->answers().context.synth = parts.synth;
  // The centre is captured when the controller is made; with none, a save posts nothing.
  controller->onSaved = [center = parts.notifications] {
    if (center) center->post(std::string(notifications::orvakNotesChanged));
  };
  return makeVoiceCommands(std::move(controller));
}

}  // namespace orvak
