/*
 * Answers voice questions aloud while the service is still streaming the reply. `answer` or
 * `answerBefore` builds a Request stamped with a new generation, and `respond` sends it to the
 * account client. Each streamed piece and the final reply hop to the main queue and land in
 * `chunk` and `complete`. `chunk` passes finished sentences to the definer as they arrive;
 * `complete` speaks the rest, runs the reply's actions to choose an After, and `afterSpeech`
 * carries that out once speech ends. `askGen_` is the shared state: any callback whose request no
 * longer matches it, or whose read has changed, does nothing.
 */
#include "app/voice/spoken_answers.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>

#include "app/audio/audio_graph.h"
#include "app/prefs.h"
#include "app/voice/research_save.h"
#include "core/base/date.h"
#include "core/base/dispatch.h"
#include "core/base/log.h"
#include "core/page/page_section.h"
#include "core/page/privacy.h"
#include "core/speech/sentence_splitter.h"
#include "core/text/text.h"
#include "speech/engine_factory.h"

namespace orvak {
namespace {

// Any kind other than "ask", such as "summary" or "section", shows the summarizing status.
std::string statusFor(const std::string& kind) { return kind == "ask" ? "Thinking…" : "Summarizing…"; }

// Negative durations print as 0 and fractions are truncated, so 12.9 ms prints "12".
std::string wholeMs(double ms) { return std::to_string(static_cast<long long>(std::max(0.0, ms))); }

double msSince(std::uint64_t t0) {
  const std::uint64_t now = dispatch::monotonicNanos();
  // A clock reading not past t0 gives 0 rather than letting the unsigned subtraction wrap;
  // nanoseconds divided by 1e6 give milliseconds.
  return now > t0 ? static_cast<double>(now - t0) / 1e6 : 0;
}

}  // namespace

std::shared_ptr<SpokenAnswers> SpokenAnswers::make(std::shared_ptr<Definer> definer,
                                                   std::shared_ptr<AudioGraph> graph) {
  // The constructor is private so every instance is owned by a shared_ptr, which the
  // weak_from_this captures in every callback depend on.
  return std::shared_ptr<SpokenAnswers>(new SpokenAnswers(std::move(definer), std::move(graph)));
}

SpokenAnswers::SpokenAnswers(std::shared_ptr<Definer> definer, std::shared_ptr<AudioGraph> graph)
    : definer_(std::move(definer)), graph_(std::move(graph)) {}

float SpokenAnswers::snappedSpeed(std::optional<double> rate) {
  double v = rate.value_or(1.0);
  // NaN or infinity falls back to 1 before clamping.
  if (!std::isfinite(v)) v = 1.0;
  v = std::clamp(v, 0.8, 2.0);
  static constexpr std::array<double, 6> ladder{0.8, 1.0, 1.25, 1.5, 1.75, 2.0};
  double best = ladder[0];
  // Example: 1.1 is 0.1 from 1.0 and 0.15 from 1.25, so it becomes 1.0; 1.125 ties 1.0 and 1.25
  // and stays 1.0; 5 is clamped to 2.0 first.
  for (double step : ladder) {
    if (std::abs(v - step) < std::abs(v - best)) best = step;  // strict: a tie keeps the lower step
  }
  return static_cast<float>(best);
}

int SpokenAnswers::skipTarget(int playingSentence, std::optional<std::int64_t> sentences) {
  // The count comes from the service: bound it before adding, so no sum can overflow.
  const std::int64_t by =
      std::clamp<std::int64_t>(sentences.value_or(1), -(std::int64_t{1} << 40), std::int64_t{1} << 40);
  // The sum is taken in 64 bits so a playing sentence near INT_MAX plus the bounded count still
  // fits. Example: playing 3 with sentences -5 gives -2, clamped to 0; with no count it gives 4.
  return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{playingSentence} + by, 0, INT_MAX));
}

// Null when no player callback is set or it returns none.
std::shared_ptr<VoicePlayer> SpokenAnswers::attached() const { return context.player ? context.player() : nullptr; }

void SpokenAnswers::status(const std::string& text) const {
  if (context.status) context.status(text);
}

// Without a log callback the line goes to the global log.
void SpokenAnswers::log(const std::string& line) const {
  if (context.log) {
    context.log(line);
  } else {
    Log::write(line);
  }
}

std::vector<Pronunciation> SpokenAnswers::pronunciations() const {
  return context.prefs ? context.prefs->pronunciations() : std::vector<Pronunciation>{};
}

// A custom engine maker wins only when it returns an engine; a null result falls back to the
// on-device engine configured from prefs and the context's synth.
std::shared_ptr<SpeechEngine> SpokenAnswers::answerEngine() const {
  if (context.makeAnswerEngine) {
    if (auto engine = context.makeAnswerEngine()) return engine;
  }
  EngineConfig config;
  if (context.prefs) config.onDeviceVoice = context.prefs->onDeviceVoice();
  return EngineFactory::make(Vendor::onDevice, config, {.synth = context.synth});
}

void SpokenAnswers::silence() {
  // Before any question the generation is 0 and there is nothing to cancel; after one, bumping it
  // makes every pending request fail `current()` and `afterSpeech`'s check.
  if (askGen_ < 1) return;
  ++askGen_;
  definer_->cancel();
}

void SpokenAnswers::answer(const std::string& kind, const std::string& question, std::optional<ReadMoment> moment) {
  // The generation is taken before the player check, so even a question that finds no read makes
  // older answers stale.
  const int gen = ++askGen_;
  auto player = attached();
  if (!player) return;
  const auto ctx = player->askContext(moment);
  // No askable text at this moment: the read resumes and no request is sent.
  if (!ctx) {
    player->commandResume(std::nullopt);
    return;
  }
  status(statusFor(kind));
  auto req = std::make_shared<Request>();
  req->kind = kind;
  req->question = question;
  // `before` is false because the question concerns a read in progress.
  req->page = {ctx->text, ctx->at, ctx->section, ctx->title, false};
  req->gen = gen;
  // `hadPlayer` together with the weak player lets `current()` drop the answer once this read ends
  // or another one replaces it.
  req->hadPlayer = true;
  req->player = player;
  req->moment = std::move(moment);
  req->t0 = dispatch::monotonicNanos();
  respond(std::move(req));
}

void SpokenAnswers::answerBefore(const std::string& kind, const std::string& question) {
  const int gen = ++askGen_;
  status(statusFor(kind));
  // Without an idlePage callback the status set just above is cleared at once.
  if (!context.idlePage) {
    status("");
    return;
  }
  context.idlePage([weak = weak_from_this(), kind, question, gen](std::optional<IdlePage> page) {
    auto self = weak.lock();
    // The page arrives later, so it is ignored if another question came meanwhile or a read got
    // attached, since this path is only for the idle case.
    if (!self || self->askGen_ != gen || self->attached()) return;
    if (!page || page->text.empty()) {
      self->status("Couldn't read this window");
      return;
    }
    self->status(statusFor(kind));
    auto req = std::make_shared<Request>();
    req->kind = kind;
    req->question = question;
    // There is no reading position, so `at` is empty and the section is taken around offset 0.
    req->page = {page->text, "", PageSection::around(page->text, 0, 3000), page->title, true};
    req->gen = gen;
    req->t0 = dispatch::monotonicNanos();
    self->respond(std::move(req));
  });
}

// All three conditions are needed: a matching generation, and either the same unended player that
// was attached when asked, or, for a request asked without a read, no player at all.
bool SpokenAnswers::current(const Request& req) const {
  if (askGen_ != req.gen) return false;
  auto now = attached();
  if (!req.hadPlayer) return now == nullptr;
  return now != nullptr && now == req.player.lock() && !now->hasEnded();
}

void SpokenAnswers::respond(std::shared_ptr<Request> req) {
  const account::AskQuestion question{req->kind,         req->question,   req->page.text,  req->page.at,
                                      req->page.section, req->page.title, req->page.before};
  std::weak_ptr<SpokenAnswers> weak = weak_from_this();
  // Both callbacks run on the service's thread and only capture; all work happens after the hop to
  // the main queue, and the Request outlives this call through the captures.
  auto onText = [weak, req](const std::string& text) {
    dispatch::main().async([weak, req, text] {
      if (auto self = weak.lock()) self->chunk(req, text);
    });
  };
  auto done = [weak, req](account::Result<account::AskReply> reply) {
    // Measured before the hop, so the logged reply time excludes main-queue delay.
    const double replyMs = msSince(req->t0);
    dispatch::main().async([weak, req, reply = std::move(reply), replyMs] {
      if (auto self = weak.lock()) self->complete(req, reply, replyMs);
    });
  };
  if (!context.account) {
    // Without an account the request fails as signed out through the same main-queue path as a
    // service failure.
    done(account::Fail::signedOut());
    return;
  }
  context.account->askStream(question, std::move(onText), std::move(done));
}

// Every piece but the last is a complete sentence, so nothing is spoken until at least two pieces
// exist. Example: pending "It is red. It is" gives two pieces; "It is red." goes to the definer
// and "It is" stays pending.
void SpokenAnswers::chunk(const std::shared_ptr<Request>& req, const std::string& text) {
  if (!current(*req)) return;
  auto& st = req->stream;
  // Set on the first piece that arrives for a current request, even when no sentence is complete
  // yet.
  if (!st.firstWordMs) st.firstWordMs = msSince(req->t0);
  st.pending += text;
  const auto pieces = SentenceSplitter::split(st.pending, SentenceSplitter::kMaxSentenceChars);
  if (pieces.size() < 2) return;
  if (!st.started) {
    st.started = true;
    // The definer is begun lazily, once per request, so an answer that never completes a sentence
    // is started in `complete` instead.
    definer_->begin(answerEngine(), pronunciations());
  }
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) definer_->add(pieces[i]);
  // Keep the unfinished sentence as it arrived, its trailing space included, so the next piece
  // does not glue two words together.
  const auto at = st.pending.rfind(pieces.back());
  // If the last piece cannot be found verbatim in the pending text, the piece itself is kept.
  st.pending = at == std::string::npos ? pieces.back() : st.pending.substr(at);
}

void SpokenAnswers::complete(const std::shared_ptr<Request>& req, const account::Result<account::AskReply>& reply,
                             double replyMs) {
  // Failures are logged even for a stale request; everything after this only runs for the current
  // one.
  if (!reply) log("ask: failed " + account::failureText(reply.failure()));
  if (!current(*req)) return;
  auto& st = req->stream;
  const std::string answerText = reply ? reply->answer : std::string();
  const std::string errorText = reply ? std::string() : account::explain(reply.failure());

  // Timing line: first streamed words, full reply time, the answer's length in graphemes, then the
  // action names.
  std::string line = "ask " + req->kind + (req->page.before ? " (before reading)" : "") + ": first words " +
                     (st.firstWordMs ? wholeMs(*st.firstWordMs) + " ms" : std::string("—")) + ", reply done " +
                     wholeMs(replyMs) + " ms, " + std::to_string(text::graphemeCount(answerText)) + " chars, actions [";
  if (reply && reply->actions) {
    for (std::size_t i = 0; i < reply->actions->size(); ++i) line += (i ? ", " : "") + (*reply->actions)[i].name;
  }
  line += "]";
  // The answer or error text itself is appended only when privacy settings allow it in logs.
  if (Privacy::keepTextInLogs()) line += " · " + (reply ? answerText : errorText);
  log(line);

  if (!reply) {
    fail(req, errorText);
    return;
  }
  if (answerText.empty()) {
    fail(req, "I couldn't answer that just now.");
    return;
  }
  // A refused reply discards whatever was already queued and speaks the final answer text from the
  // start instead of the streamed remainder.
  if (reply->refused.value_or(false)) {
    if (st.started) definer_->cancel();
    st.started = false;
    st.pending = answerText;
  }
  const bool noActions = !reply->actions || reply->actions->empty();
  After after;
  // With no actions, or no read to return to, the default is to offer; otherwise it is to resume,
  // which the actions may change.
  after.kind = (noActions || !req->hadPlayer) ? After::Kind::offer : After::Kind::resume;
  if (reply->actions) {
    // Actions run in the order given and each may overwrite `after`, so for "skip" followed by
    // "stop" the read stops.
    for (const auto& action : *reply->actions) runAction(req, action, after);
  }
  if (after.kind == After::Kind::offer) {
    // The offer is spoken as part of the answer, before `listenForReply` runs in `afterSpeech`.
    st.pending += req->hadPlayer ? " Want me to keep reading?" : " Want me to read it to you?";
  }
  // The answer is spoken at once; what the status line says of it waits for its saves, as it
  // comes after them.
  const bool saving = reply->actions && std::any_of(reply->actions->begin(), reply->actions->end(), [](const auto& a) {
                        return a.name == "highlight" || a.name == "note";
                      });
  if (saving) {
    // The generation check keeps a later question's status from being overwritten by this one once
    // the saves finish.
    afterSaves([shown = "Answer: " + answerText, gen = req->gen](SpokenAnswers& s) {
      if (s.askGen_ == gen) s.status(shown);
    });
  } else {
    status("Answer: " + answerText);
  }

  auto then = [weak = weak_from_this(), req, after] {
    if (auto self = weak.lock()) self->afterSpeech(req, after);
  };
  // Three endings: a begun stream gets its remainder, an empty remainder goes straight to the
  // follow-up, and otherwise the whole text is spoken as one begin and end.
  if (st.started) {
    definer_->end(st.pending, then);
  } else if (text::trim(st.pending).empty()) {
    then();
  } else {
    definer_->begin(answerEngine(), pronunciations());
    definer_->end(st.pending, then);
  }
}

void SpokenAnswers::runAction(const std::shared_ptr<Request>& req, const account::AskAction& action, After& after) {
  const auto& in = action.input;
  const auto& name = action.name;
  if (name == "highlight" || name == "note") {
    const bool note = name == "note";
    save(req, note ? ResearchItem::Kind::note : ResearchItem::Kind::highlight, action,
         note ? "Note saved ✓" : "Highlighted ✓");
  } else if (name == "set_speed") {
    // The snapped speed is stored in prefs; without prefs the action has no effect.
    if (context.prefs) context.prefs->setSpeed(snappedSpeed(in.rate));
  } else if (name == "skip") {
    // A skip needs both a paused moment and a read; otherwise it is ignored and `after` is
    // unchanged.
    if (req->moment && req->hadPlayer) {
      after = {After::Kind::resume, skipTarget(req->moment->playingSentence, in.sentences), std::nullopt};
    }
  } else if (name == "read_from") {
    // A "read_from" without a quote is ignored.
    if (!in.quote) return;
    if (req->hadPlayer) {
      auto player = req->player.lock();
      const auto found = player ? player->sentence(*in.quote) : std::nullopt;
      if (found) {
        after = {After::Kind::resume, *found, std::nullopt};
      } else {
        // The quote was not found in the read, so an apology is appended to the spoken text and
        // the user is offered to keep reading instead.
        req->stream.pending += " I couldn't find that part.";
        after = {After::Kind::offer, std::nullopt, std::nullopt};
      }
    } else {
      // Without a read the quote goes to `onReadAt`, which starts reading from it.
      after = {After::Kind::readAt, std::nullopt, *in.quote};
    }
  } else if (name == "keep_reading") {
    // "keep_reading" only upgrades an offer, so it never undoes an earlier skip, jump or stop.
    if (after.kind == After::Kind::offer) {
      after = req->hadPlayer ? After{After::Kind::resume, std::nullopt, std::nullopt}
                             : After{After::Kind::readAt, std::nullopt, std::nullopt};
    }
  } else if (name == "stop_reading") {
    // "stop" overrides any earlier choice; only a later action can change it.
    after = {After::Kind::stop, std::nullopt, std::nullopt};
  }
}

void SpokenAnswers::save(const std::shared_ptr<Request>& req, ResearchItem::Kind kind,
                         const account::AskAction& action, std::string saved) {
  const auto& m = req->moment;
  auto player = req->hadPlayer ? req->player.lock() : nullptr;
  ResearchItem item;
  item.ts = Date::now();
  item.kind = kind;
  // The quote falls back to the paused moment's text, then to an empty string.
  item.quote = action.input.quote ? *action.input.quote : (m ? m->text : std::string());
  // A note without its own text keeps the spoken question as the note.
  if (kind == ResearchItem::Kind::note) item.note = action.input.text ? *action.input.text : req->question;
  item.transcript = req->question;
  if (player) {
    const auto source = player->source();
    item.app = source.app;
    item.windowTitle = source.windowTitle;
    item.url = source.url;
    item.engine = player->engineLabel();
  }
  std::optional<int> found;
  // Only highlights are located in the read; notes keep the moment's position.
  if (kind == ResearchItem::Kind::highlight && player && !item.quote.empty()) found = player->sentence(item.quote);
  if (found) {
    // Converts the player's sentence index into the document's by shifting it with the moment's
    // offset. Example: found 12, moment sentence 10, docSentence 110 gives 112; without a moment
    // the player's index is used.
    item.sentenceIndex = m ? std::int64_t{*found} - m->sentence + m->docSentence : std::int64_t{*found};
  } else if (m) {
    // Without a match the moment's document sentence is used; with neither, `sentenceIndex` keeps
    // its default.
    item.sentenceIndex = m->docSentence;
  }
  std::weak_ptr<SpokenAnswers> weak = weak_from_this();
  // The store work runs on `context.saves`; the log and completion callbacks hold this object
  // weakly so a pending save does not keep it alive.
  saveResearchOn(
      *context.saves, context.store, std::move(item), graph_, context.playSound,
      [weak](const std::string& line) {
        if (auto self = weak.lock()) self->log(line);
      },
      [weak, saved = std::move(saved)](bool kept) {
        auto self = weak.lock();
        if (!self) return;
        // Reports each save on its own: the given confirmation or a failure, and `onSaved` only
        // for kept items.
        self->status(kept ? saved : "Couldn't save — see log");
        if (kept && self->context.onSaved) self->context.onSaved();
      });
}

void SpokenAnswers::afterSaves(std::function<void(SpokenAnswers&)> then) {
  // The task queued on `saves` marks the point after every save queued so far; only then does
  // `then` hop to the main queue.
  context.saves->async([weak = weak_from_this(), then = std::move(then)] {
    dispatch::main().async([weak, then] {
      if (auto self = weak.lock()) then(*self);
    });
  });
}

void SpokenAnswers::fail(const std::shared_ptr<Request>& req, const std::string& text) {
  status(text);
  // A half-spoken stream is cancelled before the error is said.
  if (req->stream.started) definer_->cancel();
  definer_->say(text, answerEngine(), pronunciations(),
                [weak = weak_from_this(), gen = req->gen, had = req->hadPlayer] {
                  auto self = weak.lock();
                  // Resumes only if the request was asked during a read and no newer question
                  // came; it resumes whichever player is attached then.
                  if (!self || self->askGen_ != gen || !had) return;
                  if (auto player = self->attached()) player->commandResume(std::nullopt);
                });
}

void SpokenAnswers::afterSpeech(const std::shared_ptr<Request>& req, const After& after) {
  // Only the generation is checked here, not the player, since a changed player makes `resume`
  // find a different or no player.
  if (askGen_ != req->gen) return;
  const auto first = definer_->firstSoundAt();
  // First sound comes from the definer and is measured from when the question was asked, guarding
  // against a timestamp before t0.
  log("ask " + req->kind + ": first sound " +
      (first ? wholeMs(*first > req->t0 ? static_cast<double>(*first - req->t0) / 1e6 : 0) + " ms" : std::string("—")) +
      " after the question, done " + wholeMs(msSince(req->t0)) + " ms");
  switch (after.kind) {
    case After::Kind::resume:
      // A null jump resumes at the paused position; a skip or found quote resumes at that
      // sentence.
      if (auto player = attached()) player->commandResume(after.jump);
      break;
    case After::Kind::readAt:
      if (context.onReadAt) context.onReadAt(after.quote);
      break;
    case After::Kind::offer:
      if (context.listenForReply) context.listenForReply();
      break;
    case After::Kind::stop:
      if (context.onStop) context.onStop();
      break;
  }
}

}  // namespace orvak
