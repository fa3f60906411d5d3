/*
 * Turns speech into text on the device for voice commands. `prepare` builds and warms the
 * recogniser and publishes it under `mutex_`; `begin` makes a Session whose Work is shared with
 * tasks on the serial queue. `feed` resamples microphone buffers and `enqueue` queues them, and
 * `finish` or `cancel` close the input. Results flow from recognition on the queue through
 * `deliver` into the Session's text, while Work keeps the finals that `finish` trims and hands to
 * the main queue. `waiting_` counts queued samples over every session and decides when one falls
 * behind.
 */
#include "app/voice/transcriber.h"

#include <atomic>
#include <exception>

#include "core/text/text.h"
#include "core/voice/command_phrases.h"

namespace orvak {

// What the queued recognition work of one session shares: the session itself is held weakly, so
// a dropped session is not kept alive by work still queued for it.
struct Transcriber::Session::Work {
  std::atomic<bool> closed{false};  // no more input: finished or cancelled
  std::atomic<bool> fellBehind{false};  // its audio is dropped, queued or not
  // Queue only:
  std::unique_ptr<platform::RecognitionSession> recognition;
  // Final results appended on the queue, kept even after the Session itself is gone so `finish`
  // still has its text.
  std::string finals;
};

namespace {

void deliver(const std::weak_ptr<Transcriber::Session>& weak, std::string& finals,
             const std::vector<platform::RecognitionResult>& results) {
  // The Session's live text and final-result details are updated only while it exists; the finals
  // accumulate either way.
  for (const auto& result : results) {
    if (auto session = weak.lock()) {
      session->update(result.text, result.isFinal);
      if (result.isFinal) {
        session->setOutsideGrammar(result.outsideGrammar);
        session->setConfidence(result.confidence);
      }
    }
    if (result.isFinal) finals += result.text;
  }
}

}  // namespace

const std::vector<std::string>& Transcriber::contextualPhrases() {
  static const std::vector<std::string> phrases = {
      "highlight that", "save a note",          "skip ahead",          "go back",      "summarize this section",
      "resume",         "keep going",           "stop",                "Orvak",        "read from here",
      "start over",     "remember that",        "summarize this page", "summarize this part", "keep reading",
      "yes",            "what does that mean"};
  return phrases;
}

std::vector<std::string> Transcriber::preferredPhrases() {
  std::vector<std::string> phrases = contextualPhrases();
  // Plain command phrases follow the contextual ones, and command leads get " …" after them, so
  // the order matches `preferredPhrases`' contract.
  for (const auto phrase : kCommandPhrases) phrases.emplace_back(phrase);
  for (const auto lead : kCommandLeads) phrases.push_back(std::string(lead) + " …");
  return phrases;
}

std::size_t Transcriber::converterCapacity(double fromRate, std::size_t frames, double toRate) {
  // A zero, negative or NaN source rate gives just the margin of 32. Example: 480 frames from
  // 48000 to 16000 gives 160 + 32 = 192.
  if (!(fromRate > 0)) return 32;
  return static_cast<std::size_t>(toRate * static_cast<double>(frames) / fromRate) + 32;
}

std::shared_ptr<Transcriber> Transcriber::make(RecognizerFactory makeRecognizer) {
  if (!makeRecognizer) {
    // The default factory throws, so `prepare` reports an error and the transcriber never becomes
    // ready.
    makeRecognizer = [](const std::vector<std::string>&) -> std::shared_ptr<platform::Recognizer> {
      throw platform::RecognizerError("no recogniser");
    };
  }
  return std::shared_ptr<Transcriber>(new Transcriber(std::move(makeRecognizer)));
}

Transcriber::Transcriber(RecognizerFactory makeRecognizer)
    : makeRecognizer_(std::move(makeRecognizer)), queue_(dispatch::makeQueue("orvak.transcriber")) {}

std::optional<std::string> Transcriber::prepare() {
  if (ready()) return std::nullopt;
  const std::uint64_t start = dispatch::monotonicNanos();
  std::shared_ptr<platform::Recognizer> recognizer;
  try {
    // Any thrown error becomes the returned text; nothing is stored and `ready_` stays false.
    recognizer = makeRecognizer_(preferredPhrases());
  } catch (const std::exception& e) {
    return std::string("speech assets: ") + e.what();
  }
  if (!recognizer) return std::string("speech assets: no recogniser");
  const auto format = recognizer->format();
  // Only a valid mono format is accepted, since the warm-up and enqueue send single-channel sample
  // vectors.
  if (!format.isValid() || format.channels != 1) {
    // Ready without a format would hear nothing and say nothing about it.
    return "speech assets: the recogniser offers no usable audio format (" + format.describe() + ")";
  }
  try {
    // A first utterance of silence, so that the first real one does not pay for loading.
    auto warm = recognizer->begin();
    // 0.3 s of zeros at the recogniser's rate; at 16000 Hz that is 4800 samples.
    warm->feed(std::vector<float>(static_cast<std::size_t>(format.sampleRate * 0.3), 0.0f));
    warm->finish();
  } catch (const std::exception&) {
    // The warm-up only saves time later; a failure here shows up again where it matters.
  }
  std::optional<platform::RecognitionContext> context;
  {
    std::lock_guard lock(mutex_);
    recognizer_ = recognizer;
    analyzerFormat_ = format;
    ready_ = true;
    prepareMs_ = static_cast<double>(dispatch::monotonicNanos() - start) / 1e6;
    // A context set before preparation finished is copied under the lock and applied after it is
    // released.
    context = context_;
  }
  if (context) recognizer->setContext(std::move(*context));
  return std::nullopt;
}

void Transcriber::setContext(std::string near, std::string page) {
  platform::RecognitionContext context{std::move(near), std::move(page)};
  std::shared_ptr<platform::Recognizer> recognizer;
  {
    std::lock_guard lock(mutex_);
    // Stored under the lock so a later `prepare` can apply it, and applied outside the lock so the
    // recogniser call does not hold `mutex_`.
    context_ = context;
    recognizer = recognizer_;
  }
  if (recognizer) recognizer->setContext(std::move(context));
}

bool Transcriber::ready() const {
  std::lock_guard lock(mutex_);
  return ready_;
}

std::optional<audio::AudioFormat> Transcriber::analyzerFormat() const {
  std::lock_guard lock(mutex_);
  return analyzerFormat_;
}

std::optional<double> Transcriber::prepareMs() const {
  std::lock_guard lock(mutex_);
  return prepareMs_;
}

std::shared_ptr<Transcriber::Session> Transcriber::begin() {
  std::shared_ptr<platform::Recognizer> recognizer;
  {
    std::lock_guard lock(mutex_);
    if (!ready_) return nullptr;
    recognizer = recognizer_;
  }
  auto session = std::make_shared<Session>();
  session->work_ = std::make_shared<Session::Work>();
  // The recognition session is created on the queue; audio enqueued later runs after this task on
  // the same queue and finds it set.
  queue_->async([work = session->work_, recognizer] {
    try {
      // If this throws, `recognition` stays null, so enqueued audio is skipped and `finish` gives
      // "".
      work->recognition = recognizer->begin();
    } catch (const std::exception&) {
      // The session then hears nothing and finishes with what it has: nothing.
    }
  });
  return session;
}

void Transcriber::feed(Session& session, const audio::PcmBuffer& buffer) {
  const auto format = analyzerFormat();
  // Audio is dropped once the session is closed or has fallen behind, when there is no format yet,
  // or when the buffer is empty.
  if (!format || session.work_->closed.load() || session.work_->fellBehind.load() || buffer.samples.empty()) return;
  if (buffer.format == *format) {
    enqueue(session, buffer.samples);
    return;
  }
  if (!session.converter_) {
    try {
      // Made once per session from the first buffer whose format differs; a rate the resampler
      // rejects drops that buffer.
      session.converter_ = std::make_unique<audio::Resampler>(buffer.format.sampleRate, format->sampleRate);
    } catch (const std::invalid_argument&) {
      return;
    }
  }
  auto out = session.converter_->process(buffer.samples);
  const std::size_t capacity = converterCapacity(buffer.format.sampleRate, buffer.frameLength(), format->sampleRate);
  // Output beyond what the rates allow for this buffer is cut to `converterCapacity`.
  if (out.size() > capacity) out.resize(capacity);
  if (!out.empty()) enqueue(session, std::move(out));
}

void Transcriber::enqueue(Session& session, std::vector<float> samples) {
  const auto format = analyzerFormat();
  // The limit in samples is kMostBehindSec times the recogniser's rate, or 16000 without a format:
  // 2 × 16000 = 32000.
  const auto most = static_cast<std::size_t>(kMostBehindSec * (format ? format->sampleRate : 16000));
  const std::size_t n = samples.size();
  // The total counts every session's waiting audio; once this session is marked, `feed` drops its
  // new buffers and its queued tasks skip theirs.
  if (waiting_->load() + n > most) {
    session.work_->fellBehind.store(true);
    return;
  }
  // Counted before queueing and subtracted first in the task, even when the task then skips, so
  // the count drains as the queue runs.
  waiting_->fetch_add(n);
  std::weak_ptr<Session> weak = session.weak_from_this();
  queue_->async([work = session.work_, weak, waiting = waiting_, samples = std::move(samples)] {
    waiting->fetch_sub(samples.size());
    if (!work->recognition || work->fellBehind.load()) return;
    deliver(weak, work->finals, work->recognition->feed(samples));
  });
}

void Transcriber::finish(const std::shared_ptr<Session>& session, std::function<void(std::string)> done) {
  auto work = session->work_;
  // `closed` is set here, so `feed` drops later buffers; only the first close, by `finish` or
  // `cancel`, lets this task finish recognition.
  const bool first = !work->closed.exchange(true);
  std::weak_ptr<Session> weak = session;
  queue_->async([work, weak, first, done = std::move(done)] {
    std::string text;
    // A session that fell behind ends with "" and its recogniser is released without finishing.
    if (work->fellBehind.load()) {
      work->recognition.reset();
    } else if (first && work->recognition) {
      deliver(weak, work->finals, work->recognition->finish());
      work->recognition.reset();
      text = std::string(text::trim(work->finals, text::TrimSet::whitespacesAndNewlines));
    }
    // `done` is called on the main queue in every case, with "" when nothing was recognised.
    if (done) dispatch::main().async([done, text = std::move(text)] { done(text); });
  });
}

double Transcriber::behindSec() const {
  const auto format = analyzerFormat();
  return format && format->sampleRate > 0 ? static_cast<double>(waiting_->load()) / format->sampleRate : 0;
}

void Transcriber::cancel(const std::shared_ptr<Session>& session) {
  auto work = session->work_;
  work->closed.store(true);
  // The recogniser is released on the queue after any audio already queued for it.
  queue_->async([work] { work->recognition.reset(); });
}

void Transcriber::Session::update(const std::string& text, bool isFinal) {
  std::lock_guard lock(lock_);
  // Stamped on the first result, partial or final, that is not blank after trimming spaces.
  if (!firstWordsAt_ && !text::trim(text, text::TrimSet::whitespaces).empty()) firstWordsAt_ = dispatch::monotonicNanos();
  if (isFinal) {
    finalText_ += text;
    volatileText_.clear();
  } else {
    volatileText_ = text;
  }
}

std::string Transcriber::Session::liveText() const {
  std::lock_guard lock(lock_);
  return finalText_ + volatileText_;
}

std::string Transcriber::Session::finalText() const {
  std::lock_guard lock(lock_);
  return finalText_;
}

std::string Transcriber::Session::volatileText() const {
  std::lock_guard lock(lock_);
  return volatileText_;
}

bool Transcriber::Session::outsideGrammar() const {
  std::lock_guard lock(lock_);
  return outsideGrammar_;
}

void Transcriber::Session::setOutsideGrammar(bool outside) {
  std::lock_guard lock(lock_);
  outsideGrammar_ = outside;
}

double Transcriber::Session::confidence() const {
  std::lock_guard lock(lock_);
  return confidence_;
}

void Transcriber::Session::setConfidence(double confidence) {
  std::lock_guard lock(lock_);
  confidence_ = confidence;
}

// Reads the atomic flag without the Session lock; false if the session has no Work.
bool Transcriber::Session::fellBehind() const { return work_ && work_->fellBehind.load(); }

std::optional<std::uint64_t> Transcriber::Session::firstWordsAt() const {
  std::lock_guard lock(lock_);
  return firstWordsAt_;
}

}  // namespace orvak
