// Turns one spoken utterance into one voice command. An utterance starts when the user holds the
// hotkey, when the always-on detector hears speech during a read, or when Orvak listens for the
// reply to "Keep reading?". One recognition session hears it; the transcript is parsed,
// interpreted for the mode it was spoken in and carried out; the read resumes where the command
// says; one line goes to voice.jsonl. A held or asked-for utterance pauses the read at its onset;
// one the detector heard pauses it only once its words are a command, so talk in the room that
// turns out to be nothing never holds the read. Words that arrive seconds after their speech are
// dropped, never acted on late.
//
// Threads. Everything about the utterance being heard (its record, session, moment, mode, the
// simulated text and the test injection) lives on the listener's queue "orvak.listener". The
// command runs as one task per utterance on the global queue; the read is paused, asked and
// resumed synchronously on its own queue. Status texts, the callbacks to the application, the
// speed, definitions, spoken answers and the saved cue run on the main queue. Highlights and notes,
// whether a command or a spoken answer asked for them, are kept on one queue of their own, so a
// store waiting on a lock never holds the read paused nor the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/audio/earcon.h"
#include "app/player/voice_player.h"
#include "app/voice/definer.h"
#include "app/voice/listener.h"
#include "app/voice/research_save.h"
#include "app/voice/spoken_answers.h"
#include "app/voice/transcriber.h"
#include "core/base/dispatch.h"
#include "core/library/research_item.h"
#include "core/voice/voice_command.h"
#include "core/voice/voice_timing.h"

namespace orvak {

class AudioGraph;
class Prefs;
namespace platform {
class Dictionary;
}

class VoiceController : public std::enable_shared_from_this<VoiceController> {
 public:
  static constexpr double kInjectionWindow = 4;      // seconds an injection marks later utterances
  static constexpr double kReplyTick = 0.15;         // seconds between looks at a reply's words
  static constexpr double kReplySilenceMs = 4500;    // a reply nobody speaks ends
  static constexpr double kReplyLongestMs = 12000;   // a reply that talks on ends
  static constexpr double kReplySettleMs = 800;      // words that stopped changing end a reply
  static constexpr double kReplyWordSettleMs = 300;  // ... sooner for "resume", "pause", "stop"
  // How sure recognition must be of an utterance's words (the chance they are what was said)
  // before they are acted on; below it the command is not understood and the read goes on.
  static constexpr double kMinConfidence = 0.5;
  // ... without the key, for a command that leaves something behind in the page or the library (a
  // note, a highlight, a document): a room's talk heard as one costs far more than a repeat.
  static constexpr double kMinConfidenceToKeep = 0.9;
  // Words ready this long after their speech ended are dropped, not acted on: a command carried
  // out seconds after it was said lands on another sentence, or surprises.
  static constexpr double kLateSpeechMs = 3000;
  // Of the quiet after speech the detector heard, this much is recognised with it.
  static constexpr double kTrailMs = 200;
  // Speech the detector heard running on longer than this is people talking, not a command said
  // to the read: ten minutes of a room's talk came back as "write a document about …" and a
  // question with the words of whole sentences after them, at full confidence.
  static constexpr double kLongestUnheldCommandMs = 5000;

  // How an utterance began; it decides how liberally its words are taken.
  enum class Mode {
    vad,        // the always-on detector heard speech during a read
    hold,       // the hotkey held during a read
    idle,       // the hotkey held while nothing reads
    reply,      // the answer to "Keep reading?"
    idleReply,  // the answer to "Read it?", with nothing reading
  };
  // The mode as voice.jsonl and the log name it.
  static std::string_view modeName(Mode mode);

  struct Wiring {
    std::shared_ptr<Listener> listener;
    std::shared_ptr<Transcriber> transcriber;
    std::function<ResearchStore*()> store;
    std::shared_ptr<Prefs> prefs;
    // The graph answers and cues play on (required). None for the rest: no dictionary (no word
    // has an entry), nobody else recording, an output named "?", logs()/voice.jsonl and the text
    // log.
    std::shared_ptr<AudioGraph> graph;
    // Plays a cue sound while the graph's engine is not running; none: it is not heard then.
    std::function<void(Earcon::Kind)> playSound;
    std::shared_ptr<platform::Dictionary> dictionary;
    std::function<std::vector<std::string>()> othersRecording;
    std::function<std::string(const std::string&)> appName;
    std::function<std::string()> outputDeviceName;
    std::filesystem::path voiceLog;
    std::function<void(const std::string&)> log;
  };

  static std::shared_ptr<VoiceController> make(Wiring wiring);
  VoiceController(const VoiceController&) = delete;
  VoiceController& operator=(const VoiceController&) = delete;

  // ---- Set by the application (main queue) ----
  std::function<void(const std::string&)> onStatus;  // "" clears
  std::function<void()> onStop;
  std::function<void()> onStartOver;
  std::function<void()> onReadFromHere;
  std::function<void(std::optional<std::string> quote)> onReadAt;
  std::function<void(const std::string& question)> libraryAsk;
  std::function<void(const std::string& topic, std::optional<ReadMoment> moment)> onWriteDoc;
  std::function<void()> onSaved;  // a highlight or note went into the library
  // The service, the answers' voice and the front window for idle questions: on the answers'
  // context (`answers().context.account` ...).
  SpokenAnswers& answers() { return *answers_; }
  Listener& listener() { return *w_.listener; }
  Transcriber& transcriber() { return *w_.transcriber; }

  // Opens the microphone and prepares recognition; `done` gets nothing or the error, on the
  // main queue. Until recognition is ready only simulated utterances are heard.
  void setup(std::function<void(std::optional<std::string>)> done);
  bool ready() const { return ready_.load(); }
  std::optional<std::string> setupError() const;
  void setAlwaysOn(bool on);

  // The read voice commands act on now; held weakly. Always-on listening is armed while it plays,
  // at once when it is playing already.
  void attach(const std::shared_ptr<VoicePlayer>& player);
  // The hotkey went down (`idle`: nothing is reading; `library`: from the library window).
  void holdDown(bool idle, bool library);
  // The hotkey came up; `cancelled` drops the utterance.
  void holdUp(bool cancelled);
  // A whole utterance with `text` as its transcript (developer channel).
  void simulate(std::string text, bool idle);
  // Plays a recording into the microphone input as a test.
  void inject(const std::string& path, const std::string& label, float peakDb);
  // After a spoken answer: listens for the reply without the hotkey.
  void listenForReply();

  // A highlight or a note asked for without the microphone (the pill, the status menu, their
  // keys), on the read of `player` whether or not the commands are set up. `holdRead` pauses it
  // where it is heard now, as an utterance's start does, and gives that moment (none when nothing
  // reads); `keep` then carries out "highlight that" or a note (`VoiceCommand::note`) at it
  // exactly as the spoken command is carried out, "highlight that" or "save a note: TEXT" kept as
  // what was said, and resumes the read as after it. Any other command only resumes the read.
  // Any thread but the read's.
  std::optional<ReadMoment> holdRead(const std::shared_ptr<VoicePlayer>& player);
  void keep(const VoiceCommand& command, const std::optional<ReadMoment>& moment,
            const std::shared_ptr<VoicePlayer>& player);

  // The listener's events (listener queue; public for tests).
  void handle(const Listener::Event& event);

  // The command as the utterance's mode takes it: in a mode that is not liberal a question needs
  // one of the question words, in a liberal one three or more unknown words become a question.
  static VoiceCommand interpret(const VoiceCommand& command, const std::string& transcript, Mode mode,
                                bool aiAllowed);
  // The command in `transcript`. Words heard outside the recogniser's command phrases give only
  // a command that carries them (a note, a question, a word to define, a document); any other
  // command in them is a sentence that happens to hold its words, so they are not understood.
  static VoiceCommand understood(const std::string& transcript, bool outsideGrammar);
  // The command an utterance gives in `mode`: not understood when recognition's confidence in its
  // words is below the command's bar (`confidenceBar`; and then not a question either, whatever
  // the mode), else what `understood` and `interpret` make of them; words heard outside the
  // command phrases become a question only when they open like one, never by the liberal rule;
  // heard by the detector over a read, a bare "yes" or "no" is not understood
  // (voice::isBareAnswer).
  static VoiceCommand heard(const std::string& transcript, bool outsideGrammar, double confidence, Mode mode);
  // The confidence a command of `kind` needs in `mode`: kMinConfidence, or kMinConfidenceToKeep
  // for a note, a highlight or a document heard without the key.
  static double confidenceBar(VoiceCommand::Kind kind, Mode mode);
  // Whether an utterance in `mode` pauses the read at its onset. Held or asked for, it is meant for
  // Orvak; heard by the detector, it may be anyone's, and the read goes on until its words are
  // known to be a command.
  static bool pausesAtOnset(Mode mode);
  // Every word of `transcript` is one of `sentence`'s: what was heard may be the read itself.
  static bool echoesRead(const std::string& transcript, const std::string& sentence);
  // The hotkey as status texts name it, with the key chooser's caps ("⇧", "Alt", "❖", "Ctrl"); a code that
  // is none of the offered keys names Right Shift, the key then watched.
  static std::string glyph(std::uint16_t keyCode);
  // The next speed of "faster" / "slower" from `current`.
  static float speedStep(float current, bool faster);
  // The status line for speech that matched no command.
  static std::string didNotCatch(const std::string& transcript);
  // The log line `write` adds for `record`.
  static std::string summary(const VoiceTiming& record, bool withText);
  // Why an utterance's words were not acted on ("own speech", "nothing heard", "below confidence
  // (0.31)", "not a command"), or "" when they were; `bar` is the confidence the words needed.
  static std::string refusal(const std::string& transcript, double confidence, double bar, bool ownSpeech,
                             VoiceCommand::Kind kind);
  // The log line of an utterance heard, without its words (they stay behind the developer switch):
  // "voice: heard 840 ms (hold) → acted pause · end of speech→action 212 ms", or "→ refused, " and why.
  static std::string heardLine(Mode mode, std::string_view command, const std::string& refused, double speechMs,
                               double toActionMs);

 private:
  explicit VoiceController(Wiring wiring);
  std::shared_ptr<VoicePlayer> player() const;
  void status(const std::string& text) const;
  void log(const std::string& line) const;
  void onMain(std::function<void(VoiceController&)> task);
  std::string hotkeyGlyph() const;

  // Listener queue.
  void onset(const Listener::Event& event);
  void end(const Listener::Event& event);
  void tooShort();
  void closeSession();
  // Hands the open session one buffer of the utterance.
  void hear(const audio::PcmBuffer& buffer);
  void tick(std::shared_ptr<Transcriber::Session> session, std::uint64_t start, std::string text,
            std::uint64_t lastChange);

  // Command task (global queue).
  struct Speech {
    double ms = 0;              // from its start to its last voiced frame (a hold: the hold)
    std::uint64_t startNs = 0;  // its onset
    std::uint64_t endNs = 0;    // its end
  };
  // What recognition made of an utterance.
  struct Words {
    std::string transcript;
    bool outsideGrammar = false;
    double confidence = 1;
    bool fellBehind = false;  // recognition dropped its audio rather than fall further behind
  };
  void command(VoiceTiming record, Mode mode, Words words, std::optional<ReadMoment> moment, std::uint64_t endNs,
               Speech speech);
  // Not acted on: recognition fell behind, or the words came too late. A read held for them resumes.
  void drop(VoiceTiming record, Mode mode, const Words& words, double lateMs, Speech speech);
  void rearmSoon();
  void execute(const VoiceCommand& command, const std::optional<ReadMoment>& moment, const std::string& transcript,
               VoiceTiming& record, const std::shared_ptr<VoicePlayer>& player);
  void idle(const VoiceCommand& command, const std::optional<ReadMoment>& moment, const std::string& transcript,
            VoiceTiming& record);
  void resumeAfter(const VoiceCommand& command, const std::optional<ReadMoment>& moment,
                   const std::shared_ptr<VoicePlayer>& player);
  // Keeps the item on the saves queue, off the read's way (the store may wait seconds on a lock
  // another program holds), then says `saved` or why it could not.
  void save(const std::shared_ptr<VoicePlayer>& player, ResearchItem::Kind kind, std::string quote,
            std::optional<std::string> note, std::optional<std::int64_t> sentence, const std::string& transcript,
            std::string saved);
  void speed(bool faster);
  void define(const std::string& word);  // main queue
  void write(VoiceTiming record) const;

  Wiring w_;
  // Highlights and notes are kept here one at a time, in the order they were asked for; the spoken
  // answers keep theirs here too.
  std::shared_ptr<dispatch::Queue> saves_ = makeResearchQueue();
  std::shared_ptr<Definer> definer_;
  std::shared_ptr<SpokenAnswers> answers_;

  mutable std::mutex playerMutex_;
  std::weak_ptr<VoicePlayer> player_;

  std::atomic<bool> ready_{false};
  mutable std::mutex setupMutex_;
  std::optional<std::string> setupError_;
  std::atomic<bool> libraryHold_{false};
  bool micBusy_ = false;  // main queue

  // Listener queue only.
  std::shared_ptr<Transcriber::Session> session_;
  std::optional<VoiceTiming> rec_;
  Mode mode_ = Mode::vad;  // the open utterance's
  bool injected_ = false;  // the open utterance was set off by an injected recording
  std::uint64_t onsetNs_ = 0;
  std::uint64_t holdDownNs_ = 0;
  std::optional<ReadMoment> moment_;
  Mode nextMode_ = Mode::vad;
  std::optional<std::string> nextInjected_;  // the label of the recording that set off the next hold
  std::optional<std::string> injLabel_;
  std::uint64_t injAt_ = 0;
  std::optional<std::uint64_t> injOnsetNs_;
  double heardMs_ = 0;
  // The latest audio of an utterance the detector heard, not yet handed to recognition.
  std::deque<audio::PcmBuffer> withheld_;
  std::size_t withheldFrames_ = 0;
  std::optional<std::string> simText_;
};

}  // namespace orvak
