// Pocketsphinx behind the recogniser interface. Its general language model mishears short
// commands badly (a spoken "pause" comes back as "was it"), while a grammar of the command phrases
// recognises them; a grammar, though, forces every utterance onto one of its phrases. So each
// utterance runs through two decoders at once: the grammar and general dictation. The grammar has
// two kinds of path: a command phrase alone, and a command's lead ("define", "save a note") with a
// loop of common words after it, where the free text goes. At the end:
//   - a phrase is taken when its words cover about as much of the speech as dictation's words do
//     (a phrase said inside a longer sentence covers only a part), and acted on only when a
//     keyphrase spotter finds it standing out of the speech too (keyword_spotter.h): the grammar
//     takes a short command for its nearest neighbour ("stop" for "pause"), the spotter weighs
//     the phrase against any sounds at all;
//   - a lead is taken when something besides the grammar's choice says so (a lead with free words
//     fits the start of any sentence): dictation, which knows every word, heard one of the lead's
//     own words or words that sound like the lead, or the lead fits the speech well for its length
//     (lead_fit.h); the whole utterance is then decoded a second time by dictation, and its words
//     after the end of the lead are the free text (the word after "define" is heard against the
//     words the dictionary holds instead: lead_words_decoder.h);
//   - otherwise the text is dictation's, marked as heard outside the grammar.
// Every result carries a confidence (see `Fit`). The live searches keep up with the audio: the
// passes pocketsphinx would add at the end of an utterance (a flat-lexicon search, a lattice's
// best path) are left out of them, so the end of speech costs little more than a backtrace; only
// an utterance that opens with a lead is decoded again for its free words.
//
// The page being read is the recogniser's context (`setContext`): its words the dictionary lacks
// are added with the on-device voice's pronunciation (espeak_phones.h), dictation's language model
// becomes a trigram model of the page mixed with the general one (core/voice/page_language_model.h),
// and the word after "define" is listened for among the page's words first.
#include <malloc.h>
#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/logmath.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "platform/linux/pocketsphinx_recognizer.h"

#include "core/base/dispatch.h"
#include "core/text/edit_distance.h"
#include "core/voice/page_language_model.h"
#include "core/voice/voice_command.h"
#include "platform/linux/dictd_dictionary.h"
#include "platform/linux/espeak_phones.h"
#include "platform/linux/espeak_synth.h"
#include "platform/linux/free_words_check.h"
#include "platform/linux/keyword_spotter.h"
#include "platform/linux/lead_fit.h"
#include "platform/linux/lead_words_decoder.h"
#include "platform/linux/recognition_evidence.h"
#include "platform/linux/temporary_file.h"

namespace orvak::platform {

namespace {

constexpr double kRate = 16000;
// Partial results are looked up every 100 ms of audio: a backtrace is not free.
constexpr std::size_t kPartialEvery = 1600;
// The share of the spoken words' frames that the grammar's phrase must cover to be taken as what
// was said: a command phrase said alone covers nearly all; one inside free speech, a part.
constexpr double kPhraseShare = 0.75;
// ... or this much when the phrase fits the speech well (see `Fit`) and dictation heard at most one
// word more than it has: dictation without its later passes often hears a short command as other
// words ("keep going" as "keep commute"), while a sentence holding a command's sound is longer.
constexpr double kFittingPhraseShare = 0.4;
// Gaussians of the model scored a frame by the grammar's search, where pocketsphinx scores 4. With
// four, the phrase said often lost to a neighbouring phrase on the corpus; 16 puts it first more
// often for about 0.04 s more CPU a second of audio. More (32, 64) gained more phrases in noise and
// echo but acted on more that were not said too, the fit points having been chosen at four. The
// keyphrase spotter keeps four on a decoder of its own: its margins were chosen there, and with more
// it bore out phrases the grammar heard in ordinary sentences ("she kept going …" as "say that
// again").
constexpr const char* kGrammarTopN = "16";
constexpr const char* kSpotterTopN = "4";
// The free text's stand-in in the grammar: common English words (command words left out, so a
// command said alone is not heard as free text).
constexpr std::string_view kFillerWords[] = {
    "the", "of", "and", "a", "in", "is", "was", "he", "for", "as", "with", "his", "they", "i", "at", "be",
    "this", "have", "from", "or", "one", "had", "by", "word", "but", "not", "what", "all", "were", "we",
    "when", "your", "can", "said", "there", "use", "an", "each", "which", "she", "do", "how", "their", "if",
    "will", "up", "other", "about", "out", "many", "then", "them", "these", "so", "some", "her", "would",
    "make", "like", "him", "into", "time", "has", "look", "two", "more", "write", "see", "number", "no",
    "way", "could", "people", "my", "than", "first", "water", "been", "call", "who", "oil", "its", "now",
    "find", "long", "down", "day", "did", "get", "come", "made", "may", "part", "over", "new", "sound",
    "take", "only", "little", "work", "know", "place", "year", "live", "me", "give", "most", "very",
    "after", "thing", "our", "just", "name", "good", "man", "think", "say", "great", "where", "help",
    "through", "much", "line", "right", "too", "mean", "old", "any", "same", "tell", "boy", "follow",
    "came", "want", "show", "also", "around", "form", "three", "small", "set", "put", "end", "does",
    "another", "well", "large", "must", "big", "even", "such", "because", "turn", "here", "why", "ask",
    "went", "men", "need", "land", "different", "home", "us", "move", "try", "kind", "hand", "picture",
    "change", "off", "air", "away", "animal", "house", "point", "page", "letter", "mother", "answer",
    "found", "study", "still", "learn", "should", "world", "high", "every", "near", "add", "food",
    "between", "own", "below", "country", "plant", "last", "school", "father", "tree", "never", "city",
    "earth", "eye", "light", "thought", "head", "under", "story", "saw", "left", "few", "while", "along",
    "might", "close", "something", "seem", "hard", "open", "example", "begin", "life", "always", "those",
    "both", "paper", "together", "got", "group", "often", "run", "important", "until", "children", "side",
    "feet", "car", "mile", "night", "walk", "white", "sea", "began", "grow", "took", "river", "four",
    "carry", "state", "once", "book", "hear", "without", "second", "later", "miss", "idea",
    "eat", "face", "watch", "far", "really", "almost", "let", "above", "girl", "sometimes",
    "mountain", "cut", "young", "talk", "soon", "list", "song", "being", "leave", "family", "it's", "it",
    "to", "are", "that", "you", "on"};
// The loop's words go into the dictionary again under this prefix, so that the best path tells a
// word of the free text from the same word in a lead.
constexpr std::string_view kGarbagePrefix = "gbg_";
// The lead whose free text is one word the dictionary can define.
constexpr std::string_view kDefine = "define";

std::string lowerWords(std::string_view phrase) {
  std::string out;
  for (char c : phrase) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u) || c == '\'') {
      out += static_cast<char>(std::tolower(u));
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool isGarbage(std::string_view word) { return word.starts_with(kGarbagePrefix); }

bool isFiller(std::string_view word) {
  return word.empty() || word.front() == '<' || word.front() == '[' || word.front() == '+';
}

// A phrase that ends in an ellipsis is a lead: free text follows it.
bool isLead(std::string_view phrase) {
  while (!phrase.empty() && phrase.back() == ' ') phrase.remove_suffix(1);
  return phrase.ends_with("…") || phrase.ends_with("...");
}

// The words of the best path before the free text (fillers left out, pronunciation variants
// named plainly), whether free text followed, and the last frame of the last of those words.
struct BestPath {
  std::vector<std::string> words;
  bool garbage = false;
  int firstFrame = 0;  // where the utterance starts in the decoder's frame count
  int leadEndFrame = -1;
};

BestPath bestPath(ps_decoder_t* ps) {
  BestPath path;
  bool first = true;
  for (ps_seg_t* seg = ps_seg_iter(ps); seg != nullptr; seg = ps_seg_next(seg)) {
    const std::string_view word = ps_seg_word(seg) != nullptr ? ps_seg_word(seg) : "";
    if (first) {
      int start = 0, end = 0;
      ps_seg_frames(seg, &start, &end);
      path.firstFrame = start;
      first = false;
    }
    if (isFiller(word)) continue;
    if (isGarbage(word)) {
      path.garbage = true;
      continue;
    }
    if (path.garbage) continue;  // words after garbage do not occur in this grammar
    int start = 0, end = 0;
    ps_seg_frames(seg, &start, &end);
    path.words.emplace_back(word.substr(0, word.find('(')));

    path.leadEndFrame = end;
  }
  return path;
}

// Frames covered by real words (not silence, noise or sentence marks) on the decoder's best path;
// the free words after a lead count too.
int wordFrames(ps_decoder_t* ps) {
  int frames = 0;
  for (ps_seg_t* seg = ps_seg_iter(ps); seg != nullptr; seg = ps_seg_next(seg)) {
    const char* word = ps_seg_word(seg);
    if (word == nullptr || isFiller(word)) continue;
    int start = 0, end = 0;
    ps_seg_frames(seg, &start, &end);
    frames += std::max(0, end - start + 1);
  }
  return frames;
}

// How well the grammar's best path fits the speech. The search scores each frame against the best
// of the hypotheses it keeps alive at that frame, and the grammar's include the loop of common
// words: a phrase the speech really holds stays close to that best all along, while one forced
// onto other words falls behind wherever they would fit better. The mean shortfall per frame
// (pocketsphinx's acoustic score units, 0 at best, more negative the worse) is the fit, over the
// whole path for a command phrase and over the lead's own words for a lead.
struct Fit {
  double whole = 0;
  double lead = 0;
};

Fit grammarFit(ps_decoder_t* ps) {
  std::int64_t all = 0, words = 0;
  int allFrames = 0, wordFrames = 0;
  for (ps_seg_t* seg = ps_seg_iter(ps); seg != nullptr; seg = ps_seg_next(seg)) {
    std::int32_t ascr = 0, lscr = 0, lback = 0;
    ps_seg_prob(seg, &ascr, &lscr, &lback);
    int start = 0, end = 0;
    ps_seg_frames(seg, &start, &end);
    const int frames = std::max(0, end - start + 1);
    all += ascr;
    allFrames += frames;
    const std::string_view word = ps_seg_word(seg) != nullptr ? ps_seg_word(seg) : "";
    if (!isFiller(word) && !isGarbage(word)) {
      words += ascr;
      wordFrames += frames;
    }
  }
  return {allFrames > 0 ? static_cast<double>(all) / allFrames : 0.0,
          wordFrames > 0 ? static_cast<double>(words) / wordFrames : 0.0};
}

// Measured on the spoken-command corpus (bench/voice_corpus_bench.cpp): a command phrase said
// clean fits at about -20, one the speech does not hold at -30 and below. Dictation's words are
// trusted less when a command phrase or lead fitted the same speech better than kCommandFit; a
// phrase fitting better than kSurePhraseFit is a surer one.
constexpr double kCommandFit = -32;
constexpr double kSurePhraseFit = -25;
// Notes, whose free words are acted on word for word. A document's topic or a question goes to a
// model that makes sense of a misheard word.
constexpr std::string_view kVerbatimLeads[] = {"save a note", "take a note"};
// Dictation's opening sounds this close to the lead's (see `leadPhoneDistance`) agree with it.
constexpr double kLeadPhoneDistance = 0.35;

// Whether two words are forms of one ("document", "documents", "documented"; "define",
// "defining"): the shorter has four letters or more and the two share its first five, or all of it.
bool sameStem(std::string_view a, std::string_view b) {
  const std::size_t shorter = std::min(a.size(), b.size());
  if (shorter < 4) return a == b;
  const std::size_t n = std::min<std::size_t>(shorter, 5);
  return a.substr(0, n) == b.substr(0, n);
}

// Whether `text` holds one of the words of `lead` that carry its meaning, or a form of one.
bool sharesKeyWord(const std::vector<std::string>& lead, const std::string& text) {
  static constexpr std::string_view kSmall[] = {"a", "an", "the", "to", "about", "me", "of", "on"};
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (std::find(std::begin(kSmall), std::end(kSmall), word) != std::end(kSmall)) continue;
    for (const auto& key : lead) {
      if (std::find(std::begin(kSmall), std::end(kSmall), key) == std::end(kSmall) && sameStem(key, word)) return true;
    }
  }
  return false;
}

// The phones of the words of `text` the dictionary knows, in order.
std::vector<std::string> phonesOf(ps_decoder_t* ps, const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    char* pron = ps_lookup_word(ps, word.c_str());
    if (pron == nullptr) continue;
    std::istringstream phones(pron);
    for (std::string phone; phones >> phone;) out.push_back(phone);
    std::free(pron);
  }
  return out;
}

// How far `heard`'s opening sounds are from `lead`'s: the fewest phones changed, dropped or added
// to turn `lead` into a start of `heard` (whose first three phones may be passed over: dictation
// often hears a short word before the lead), per phone of `lead`. 0 when `heard` opens with the
// lead's sounds ("she's even know" against "save a note" is 0.71, "save the notebook" 0.14).
double leadPhoneDistance(const std::vector<std::string>& lead, const std::vector<std::string>& heard) {
  if (lead.empty()) return 1;
  constexpr std::size_t kSkippable = 3;
  const auto row = text::editDistancesToPrefixes<std::string>(lead, heard, kSkippable);
  return static_cast<double>(*std::min_element(row.begin(), row.end())) / static_cast<double>(lead.size());
}

std::size_t wordCount(const std::string& text) {
  std::istringstream in(text);
  std::size_t n = 0;
  for (std::string word; in >> word;) ++n;
  return n;
}

// A word to look up is one word; dictation of an isolated word adds short ones around it.
std::string longestWord(const std::string& text) {
  std::istringstream in(text);
  std::string word, best;
  while (in >> word) {
    if (word.size() > best.size()) best = word;
  }
  return best;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The words of a hypothesis without fillers or garbage.
std::string cleanHyp(const char* hyp) {
  if (hyp == nullptr) return "";
  std::istringstream in(hyp);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) {
    if (!isGarbage(w) && !isFiller(w)) words.push_back(w.substr(0, w.find('(')));
  }
  return joined(words);
}

class PocketsphinxRecognizer;

struct DecoderFree {
  void operator()(ps_decoder_t* ps) const { ps_free(ps); }
};
using Decoder = std::unique_ptr<ps_decoder_t, DecoderFree>;

struct ModelFree {
  void operator()(ngram_model_t* lm) const { ngram_model_free(lm); }
};
using LanguageModel = std::unique_ptr<ngram_model_t, ModelFree>;

// pocketsphinx's name for the search its -lm option makes: live dictation, over the general model
// or the page's mixed with it.
constexpr const char* kDictation = "_default";
// How much of the mixed model is the page's: notes on the corpus's page were heard best half and
// half (a quarter missed the page's rarer words, three quarters misheard the general ones).
constexpr float kPageWeight = 0.5f;
// Words the dictionary lacks that a page may add (the most frequent first): a book of 100,000
// words lacks about 2,000.
constexpr std::size_t kMostNewWords = 4000;
// How soon a context made while an utterance was under way is tried again.
constexpr double kRetryAfter = 0.25;

// The general decoder and the searches on it. A page's are made whole on a decoder of their own,
// off the recognition lock (making them takes seconds), and put in place of the last by swapping
// pointers between utterances; the decoder they replace is freed after.
struct General {
  Decoder decoder;                          // first: the searches below hold its dictionary
  std::optional<LeadWordDecoder> define;    // when "define" is a lead
  std::optional<KeywordSpotter> spotter;    // the fixed phrases
  std::unordered_set<std::string> pageWords;  // the words of the page it was made for
};

class PocketsphinxSession final : public RecognitionSession {
 public:
  PocketsphinxSession(std::shared_ptr<PocketsphinxRecognizer> owner, std::uint64_t utterance);
  ~PocketsphinxSession() override;
  std::vector<RecognitionResult> feed(std::span<const float> samples) override;
  std::vector<RecognitionResult> finish() override;

 private:
  std::shared_ptr<PocketsphinxRecognizer> owner_;
  const std::uint64_t utterance_;
  std::vector<std::int16_t> pcm_;  // the whole utterance, for the passes after it
  std::size_t sinceHyp_ = 0;
  std::string lastPartial_;
};

// The models are loaded once and shared by every search: two decoders, as pocketsphinx scores a
// decoder's acoustic model one way for all its searches and the command grammar wants more of the
// model's Gaussians (`kGrammarTopN`) than the rest, whose margins were chosen at four.
//   - the grammar decoder: the command phrases and leads, live; its dictionary holds only their
//     words and the loop's, so it costs the acoustic model and little more;
//   - the general decoder: live dictation, then, over the utterance once it has ended, the free
//     words after a lead, the word after "define" and the keyphrase spotter, one search at a time.
// One utterance uses them at a time: a new one takes them from one still open, which then hears
// nothing more (a new utterance is what the listener wants heard).
class PocketsphinxRecognizer final : public Recognizer, public std::enable_shared_from_this<PocketsphinxRecognizer> {
 public:
  PocketsphinxRecognizer(const std::vector<std::string>& phrases, PocketsphinxModel model)
      : model_(std::move(model)), context_(dispatch::makeQueue("orvak.recognizer.context")) {
    load(phrases);
  }


  AudioFormat format() const override { return AudioFormat::mono(kRate); }

  std::unique_ptr<RecognitionSession> begin() override {
    std::lock_guard lock(mutex_);
    endOpen();
    if (grammar_) {
      // Each utterance starts from the model's own cepstral mean: the live estimate would carry
      // the last utterance's room (or Orvak's voice, or a burst of noise) into this one.
      cmn_live_set(ps_get_feat(grammar_.get())->cmn_struct, cmnInit_.data());
      if (ps_start_utt(grammar_.get()) < 0) throw RecognizerError("the recogniser could not start an utterance");
    }
    if (ps_start_utt(general_->decoder.get()) < 0) {
      if (grammar_) ps_end_utt(grammar_.get());
      throw RecognizerError("the recogniser could not start an utterance");
    }
    open_ = true;
    return std::make_unique<PocketsphinxSession>(shared_from_this(), ++utterance_);
  }

  void setContext(RecognitionContext context) override {
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(contextMutex_);
      // The part heard moves on as the read does; what is made of it stands while the page does.
      if (context.page == wanted_.page && (!context.page.empty() || context.near == wanted_.near)) return;
      wanted_ = context;
      generation = ++contextGeneration_;
    }
    std::weak_ptr<PocketsphinxRecognizer> weak = weak_from_this();
    context_->async([weak, generation, context = std::move(context)] {
      auto self = weak.lock();
      if (!self) return;
      // The part being heard first, so that what is said about it soon after the read starts is
      // heard against it; then the whole page, when it is more.
      const auto near = voice::pageSentences(context.near);
      auto page = voice::pageSentences(context.page);
      self->prepare(generation, near);
      if (wordsIn(page) > wordsIn(near)) self->prepare(generation, page);
    });
  }

  // Feeds the open utterance `utterance`; nothing once another has begun.
  std::vector<RecognitionResult> feed(std::uint64_t utterance, std::span<const std::int16_t> pcm, bool partial);
  // Ends utterance `utterance` and decides what it said; nothing once another has begun.
  std::optional<RecognitionResult> finish(std::uint64_t utterance, std::span<const std::int16_t> pcm);
  // Ends utterance `utterance` unheard, if it is still the open one.
  void drop(std::uint64_t utterance) {
    std::lock_guard lock(mutex_);
    if (utterance == utterance_) endOpen();
  }

 private:
  static std::size_t wordsIn(const voice::PageSentences& sentences) {
    std::size_t n = 0;
    for (const auto& s : sentences) n += s.size();
    return n;
  }

  Decoder makeDecoder(const char* dictionary, bool dictation, const char* topN) {
    // Dictation's live search leaves out the passes pocketsphinx adds at the end of an utterance
    // (a flat-lexicon search, a lattice's best path): they re-decode it whole. The keyphrase
    // spotter on the same decoder reports phrases up to the last frame.
    cmd_ln_t* config =
        dictation ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model_.acousticModel.c_str(), "-lm",
                                model_.languageModel.c_str(), "-dict", dictionary, "-logfn", "/dev/null", "-maxhmmpf",
                                "3000", "-pl_window", "5", "-beam", "1e-40", "-wbeam", "1e-30", "-fwdflat", "no",
                                "-bestpath", "no", "-kws_delay", "0", "-topn", topN, nullptr)
                  : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model_.acousticModel.c_str(), "-dict", dictionary,
                                "-logfn", "/dev/null", "-bestpath", "no", "-topn", topN, nullptr);
    if (config == nullptr) throw RecognizerError("the en-us model is not where it should be (" + model_.acousticModel + ")");
    Decoder ps(ps_init(config));
    cmd_ln_free_r(config);
    if (!ps) throw RecognizerError("the en-us model could not be loaded from " + model_.acousticModel);
    // The product's name, so that a spoken wake word is heard as itself.
    ps_add_word(ps.get(), "orvak", "AO R V AE K", FALSE);
    return ps;
  }

  // The words of `phrase` when the dictionary knows each of them, else nothing.
  std::optional<std::string> known(std::string_view phrase) const {
    const std::string words = lowerWords(phrase);
    if (words.empty()) return std::nullopt;
    std::istringstream in(words);
    std::string word;
    while (in >> word) {
      char* pron = ps_lookup_word(general_->decoder.get(), word.c_str());
      const bool found = pron != nullptr;
      std::free(pron);
      if (!found) return std::nullopt;
    }
    return words;
  }

  void load(const std::vector<std::string>& phrases) {
    general_ = std::make_shared<General>();
    general_->decoder = makeDecoder(model_.dictionary.c_str(), true, kSpotterTopN);
    cmnInit_.resize(static_cast<std::size_t>(ps_get_feat(general_->decoder.get())->cmn_struct->veclen));
    // The model's own mean, before any speech moved it.
    cmn_live_get(ps_get_feat(general_->decoder.get())->cmn_struct, cmnInit_.data());
    std::vector<std::string> fixed, leads;
    for (const auto& phrase : phrases) {
      auto words = known(phrase);
      if (!words) continue;
      auto& list = isLead(phrase) ? leads : fixed;
      if (std::find(list.begin(), list.end(), *words) == list.end()) list.push_back(*words);
    }
    if (std::find(leads.begin(), leads.end(), kDefine) != leads.end()) definable_ = dictdHeadwords(model_.dictionaries);
    fixed_ = fixed;
    addSearches(*general_, {});
    if (fixed.empty() && leads.empty()) return;
    grammar_ = makeDecoder(grammarDictionary(fixed, leads).c_str(), false, kGrammarTopN);
    const std::string garbage = addGarbageWords(grammar_.get());
    std::string jsgf = "#JSGF V1.0;\ngrammar commands;\n";
    std::string top;
    if (!fixed.empty()) {
      jsgf += "<phrase> = " + join(fixed, " | ") + ";\n";
      top += "<phrase>";
    }
    if (!leads.empty() && !garbage.empty()) {
      jsgf += "<word> = " + garbage + ";\n<free> = <word>+;\n<lead> = " + join(leads, " | ") + ";\n";
      top += std::string(top.empty() ? "" : " | ") + "<lead> <free>";
    }
    jsgf += "public <utterance> = " + top + ";\n";
    if (top.empty() || ps_set_jsgf_string(grammar_.get(), "commands", jsgf.c_str()) < 0 ||
        ps_set_search(grammar_.get(), "commands") < 0) {
      grammar_.reset();
    }
  }

  // A dictionary file of the grammar's words and the loop's, as the general dictionary says them:
  // the grammar's decoder needs no other, and the whole dictionary is most of a decoder's memory.
  std::string grammarDictionary(const std::vector<std::string>& fixed, const std::vector<std::string>& leads) {
    std::set<std::string> words(std::begin(kFillerWords), std::end(kFillerWords));
    for (const auto* list : {&fixed, &leads}) {
      for (const auto& phrase : *list) {
        std::istringstream in(phrase);
        for (std::string w; in >> w;) words.insert(w);
      }
    }
    std::string text;
    for (const auto& w : words) {
      char* pron = ps_lookup_word(general_->decoder.get(), w.c_str());
      if (pron == nullptr) continue;
      text += w + " " + pron + "\n";
      std::free(pron);
    }
    grammarWords_ = TemporaryFile(".dict", text);
    return grammarWords_.path().string();
  }

  // The loop's words added to `ps`'s dictionary under their prefix; the JSGF alternatives of them.
  static std::string addGarbageWords(ps_decoder_t* ps) {
    std::string garbage;
    for (const auto word : kFillerWords) {
      char* pron = ps_lookup_word(ps, std::string(word).c_str());
      if (pron == nullptr) continue;
      std::string alias = std::string(kGarbagePrefix) + std::string(word);
      std::erase(alias, '\'');
      ps_add_word(ps, alias.c_str(), pron, FALSE);
      std::free(pron);
      garbage += (garbage.empty() ? "" : " | ") + alias;
    }
    return garbage;
  }

  static std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : std::string(sep)) + item;
    return out;
  }

  bool current(std::uint64_t generation) {
    std::lock_guard lock(contextMutex_);
    return generation == contextGeneration_;
  }

  // The searches on `general` besides dictation: "define"'s, with `pageWords` listened for first,
  // and the spotter's.
  void addSearches(General& general, const std::vector<std::string>& pageWords) {
    if (!definable_.empty()) general.define.emplace(general.decoder.get(), std::string(kDefine), definable_, pageWords);
    if (!fixed_.empty()) general.spotter.emplace(general.decoder.get(), fixed_);
    general.pageWords = {pageWords.begin(), pageWords.end()};
  }

  // Makes a general decoder and its searches for `sentences` (context queue), then puts it in place
  // between utterances. Nothing here touches the decoders in use: an utterance is heard meanwhile.
  void prepare(std::uint64_t generation, const voice::PageSentences& sentences) {
    if (sentences.empty() || !current(generation)) return;
    auto general = std::make_shared<General>();
    general->decoder = makeDecoder(model_.dictionary.c_str(), true, kSpotterTopN);
    ps_decoder_t* ps = general->decoder.get();
    const auto words = voice::pageVocabulary(sentences);
    std::vector<std::string> unknown;
    for (const auto& w : words) {
      if (unknown.size() >= kMostNewWords) break;
      char* pron = ps_lookup_word(ps, w.c_str());
      if (pron == nullptr) unknown.push_back(w);
      std::free(pron);
    }
    const auto phonemes = espeakPhonemes(unknown);
    if (!current(generation)) return;
    const TemporaryFile arpa(".arpa", voice::pageArpa(sentences));
    const LanguageModel page(ngram_model_read(ps_get_config(ps), arpa.path().c_str(), NGRAM_ARPA, ps_get_logmath(ps)));
    const LanguageModel generalModel(ngram_model_retain(ps_get_lm(ps, kDictation)));
    // Dictation's search goes before words are added: pocketsphinx adds each new word to every
    // language model its searches hold, and the page's has them already.
    ps_unset_search(ps, kDictation);
    for (std::size_t i = 0; i < unknown.size(); ++i) {
      const auto phones = arpabetFromEspeak(phonemes[i]);
      if (!phones.empty()) ps_add_word(ps, unknown[i].c_str(), phones.c_str(), FALSE);
    }
    bool mixed = false;
    if (page) {
      ngram_model_t* models[] = {page.get(), generalModel.get()};
      const char* names[] = {"page", "general"};
      float weights[] = {kPageWeight, 1 - kPageWeight};
      // The set holds a reference to each model of its own.
      LanguageModel set(ngram_model_set_init(ps_get_config(ps), models, const_cast<char**>(names), weights, 2));
      mixed = set && ps_set_lm(ps, kDictation, set.get()) >= 0;
    }
    if (!mixed) ps_set_lm(ps, kDictation, generalModel.get());
    ps_set_search(ps, kDictation);
    if (model_.building) model_.building();
    addSearches(*general, words);
    apply(generation, std::move(general));
  }

  void apply(std::uint64_t generation, std::shared_ptr<General> general) {
    if (!current(generation)) return;
    std::unique_lock lock(mutex_);
    if (open_) {
      // Never under an utterance: it is heard by the searches being replaced.
      lock.unlock();
      std::weak_ptr<PocketsphinxRecognizer> weak = weak_from_this();
      context_->asyncAfter(kRetryAfter, [weak, generation, general] {
        if (auto self = weak.lock()) self->apply(generation, general);
      });
      return;
    }
    // Live dictation follows the room from one utterance to the next; the new decoder goes on
    // from where the last one was, its running sum and count too (the mean alone would weigh the
    // frames heard so far otherwise).
    const cmn_t* from = ps_get_feat(general_->decoder.get())->cmn_struct;
    cmn_t* to = ps_get_feat(general->decoder.get())->cmn_struct;
    std::copy_n(from->cmn_mean, from->veclen, to->cmn_mean);
    std::copy_n(from->sum, from->veclen, to->sum);
    to->nframe = from->nframe;
    std::swap(general_, general);
    lock.unlock();
    // The replaced decoder and searches hold tens of megabytes, which the allocator would
    // otherwise keep beside the new ones.
    general.reset();
    malloc_trim(0);
    if (model_.built) model_.built();
  }

  // Ends the utterance still open, whose session then hears nothing more. Under `mutex_`.
  void endOpen() {
    if (!open_) return;
    if (grammar_) ps_end_utt(grammar_.get());
    ps_end_utt(general_->decoder.get());
    open_ = false;
  }

  RecognitionResult decide(std::span<const std::int16_t> pcm);
  std::string dictateAfter(std::span<const std::int16_t> pcm, int frame);

  PocketsphinxModel model_;
  std::shared_ptr<dispatch::Queue> context_;
  TemporaryFile grammarWords_;
  std::vector<mfcc_t> cmnInit_;
  std::vector<std::string> definable_;  // what the definer can look up
  std::vector<std::string> fixed_;      // the command phrases the spotter listens for

  std::mutex mutex_;  // guards the decoders and searches below, and the open utterance
  std::shared_ptr<General> general_;  // replaced only by the context queue
  Decoder grammar_;  // null when no phrase could be put in a grammar
  bool open_ = false;
  std::uint64_t utterance_ = 0;

  std::mutex contextMutex_;
  RecognitionContext wanted_;
  std::uint64_t contextGeneration_ = 0;
};

// A pass over the whole utterance on the general decoder. Such a pass takes the utterance's own
// cepstral mean; live dictation's, which follows the room from one utterance to the next, is kept.
class KeptMean {
 public:
  explicit KeptMean(ps_decoder_t* ps) : cmn_(ps_get_feat(ps)->cmn_struct), mean_(static_cast<std::size_t>(cmn_->veclen)) {
    cmn_live_get(cmn_, mean_.data());
  }
  ~KeptMean() { cmn_live_set(cmn_, mean_.data()); }
  KeptMean(const KeptMean&) = delete;
  KeptMean& operator=(const KeptMean&) = delete;

 private:
  cmn_t* cmn_;
  std::vector<mfcc_t> mean_;
};

std::vector<RecognitionResult> PocketsphinxRecognizer::feed(std::uint64_t utterance, std::span<const std::int16_t> pcm,
                                                             bool partial) {
  std::vector<RecognitionResult> results;
  std::lock_guard lock(mutex_);
  if (utterance != utterance_ || !open_) return results;
  if (grammar_) ps_process_raw(grammar_.get(), pcm.data(), pcm.size(), FALSE, FALSE);
  ps_process_raw(general_->decoder.get(), pcm.data(), pcm.size(), FALSE, FALSE);
  if (partial) {
    std::int32_t score = 0;
    results.push_back({cleanHyp(ps_get_hyp(general_->decoder.get(), &score)), false});
  }
  return results;
}

std::optional<RecognitionResult> PocketsphinxRecognizer::finish(std::uint64_t utterance, std::span<const std::int16_t> pcm) {
  std::lock_guard lock(mutex_);
  if (utterance != utterance_ || !open_) return std::nullopt;
  auto result = decide(pcm);
  open_ = false;
  return result;
}

std::string PocketsphinxRecognizer::dictateAfter(std::span<const std::int16_t> pcm, int frame) {
  ps_decoder_t* ps = general_->decoder.get();
  const KeptMean kept(ps);
  if (pcm.empty() || ps_start_utt(ps) < 0) return "";
  // The whole utterance at once, lead included: its cepstral mean is the utterance's, and the
  // language model hears the free words after the lead's own (decoding from the lead's end alone
  // heard "define harbor" as "neither").
  ps_process_raw(ps, pcm.data(), pcm.size(), FALSE, TRUE);
  ps_end_utt(ps);
  std::vector<std::string> words;
  std::optional<int> start;
  for (ps_seg_t* seg = ps_seg_iter(ps); seg != nullptr; seg = ps_seg_next(seg)) {
    const std::string_view word = ps_seg_word(seg) != nullptr ? ps_seg_word(seg) : "";
    int first = 0, last = 0;
    ps_seg_frames(seg, &first, &last);
    if (!start) start = first;  // decoders count frames on across utterances
    if (isFiller(word) || (first + last) / 2 - *start <= frame) continue;
    words.emplace_back(word.substr(0, word.find('(')));
  }
  return joined(words);
}

RecognitionResult PocketsphinxRecognizer::decide(std::span<const std::int16_t> pcm) {
  ps_decoder_t* dictation = general_->decoder.get();
  ps_end_utt(dictation);
  std::int32_t score = 0;
  const std::string dictated = cleanHyp(ps_get_hyp(dictation, &score));
  const auto result = [](std::string text, Evidence evidence) {
    const bool outside = evidence == Evidence::dictationFree || evidence == Evidence::dictationNearCommand;
    // Dictation's words are kept word for word as a note only as often as they are right word for
    // word: its garbled speech often opens with "thought", a note's lead-in.
    if (outside && VoiceCommand::parse(text, true).kind() == VoiceCommand::Kind::note) evidence = Evidence::dictatedNote;
    return RecognitionResult{std::move(text), true, outside, confidenceOf(evidence)};
  };
  // Dictation's words, trusted less where a command fitted the same speech well: what was said
  // was most likely that command, misheard at its length ("highlight that" heard as "if i myself").
  const auto dictationAfter = [&](double fit) {
    return result(dictated, fit >= kCommandFit ? Evidence::dictationNearCommand : Evidence::dictationFree);
  };
  if (!grammar_) return result(dictated, Evidence::dictationFree);
  const int spoken = wordFrames(dictation);
  ps_decoder_t* grammar = grammar_.get();
  ps_end_utt(grammar);
  if (ps_get_hyp(grammar, &score) == nullptr) return result(dictated, Evidence::dictationFree);
  const BestPath path = bestPath(grammar);
  if (path.words.empty()) return result(dictated, Evidence::dictationFree);
  const Fit fit = grammarFit(grammar);
  if (path.garbage) {
    // A lead fits any speech that begins about like it, with free words after. It is taken
    // only when it fits well for its length (lead_fit.h), or dictation, which knows every word,
    // heard one of the lead's own words or sounds much like it.
    const std::string lead = joined(path.words);
    const auto leadPhones = phonesOf(dictation, lead);
    const bool agreed = leadFitsAlone(fit.lead, leadPhones.size()) || sharesKeyWord(path.words, dictated) ||
                        leadPhoneDistance(leadPhones, phonesOf(dictation, dictated)) <= kLeadPhoneDistance;
    const bool define = path.words == std::vector<std::string>{std::string(kDefine)};
    // The espeak-ng voices' "define" is heard by dictation as "the find", "that on", "if i'd": the
    // lead is not borne out by dictation's words. A word of the page after it can be, though: the
    // search of "define" and one word hears the same word that dictation heard ending the
    // utterance, live or in a pass over the whole of it.
    if (!agreed && define && general_->define && general_->define->ready()) {
      const KeptMean kept(dictation);
      const std::string word = general_->define->wordAfter(pcm).value_or("");
      if (!general_->pageWords.contains(word)) return dictationAfter(fit.lead);
      if (dictationEndsWithWordToDefine(dictated, word) ||
          dictationEndsWithWordToDefine(dictateAfter(pcm, -1), word)) {
        return result(lead + " " + word, Evidence::defineWordBorneOut);
      }
    }
    if (!agreed) return dictationAfter(fit.lead);
    if (define) {
      if (general_->define && general_->define->ready()) {
        const KeptMean kept(dictation);
        const std::string word = general_->define->wordAfter(pcm).value_or("");
        return result(lead + (word.empty() ? "" : " " + word),
                      general_->pageWords.count(word) ? Evidence::defineOnPage : Evidence::defineOffPage);
      }
      const std::string word = longestWord(dictateAfter(pcm, path.leadEndFrame - path.firstFrame));
      return result(lead + (word.empty() ? "" : " " + word), Evidence::defineDictated);
    }
    const std::string rest = dictateAfter(pcm, path.leadEndFrame - path.firstFrame);
    const std::string text = lead + (rest.empty() ? "" : " " + rest);
    // The second pass often hears a note's words as other words with full confidence; live
    // dictation hearing them too is what a note acted on word for word needs.
    if (std::find(std::begin(kVerbatimLeads), std::end(kVerbatimLeads), lead) != std::end(kVerbatimLeads)) {
      return result(text, dictationBearsOut(rest, dictated) ? Evidence::noteBorneOut : Evidence::noteNotBorneOut);
    }
    return result(text, Evidence::topic);
  }
  const double share = spoken > 0 ? static_cast<double>(wordFrames(grammar)) / spoken : 1.0;
  const bool aboutAsLong = wordCount(dictated) <= path.words.size() + 1;
  if (share < kPhraseShare && (share < kFittingPhraseShare || fit.whole < kCommandFit || !aboutAsLong)) {
    return dictationAfter(fit.whole);
  }
  const std::string phrase = joined(path.words);
  if (general_->spotter) {
    const KeptMean kept(dictation);
    const auto spots = general_->spotter->spot(pcm);
    const auto spot = spots.find(phrase);
    if (!spotterBearsOut(spot != spots.end() ? std::optional(spot->second) : std::nullopt, fit.whole)) {
      return result(phrase, Evidence::phraseUnspotted);
    }
  }
  return result(phrase, fit.whole >= kSurePhraseFit ? Evidence::phraseSure : Evidence::phraseLoose);
}

PocketsphinxSession::PocketsphinxSession(std::shared_ptr<PocketsphinxRecognizer> owner, std::uint64_t utterance)
    : owner_(std::move(owner)), utterance_(utterance) {}

PocketsphinxSession::~PocketsphinxSession() {
  if (owner_) owner_->drop(utterance_);
}

std::vector<RecognitionResult> PocketsphinxSession::feed(std::span<const float> samples) {
  if (!owner_ || samples.empty()) return {};
  const std::size_t at = pcm_.size();
  pcm_.resize(at + samples.size());
  std::transform(samples.begin(), samples.end(), pcm_.begin() + static_cast<std::ptrdiff_t>(at), [](float v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
  });
  sinceHyp_ += samples.size();
  const bool partial = sinceHyp_ >= kPartialEvery;
  if (partial) sinceHyp_ = 0;
  auto results = owner_->feed(utterance_, std::span(pcm_).subspan(at), partial);
  std::erase_if(results, [&](const RecognitionResult& r) {
    if (r.isFinal || r.text == lastPartial_) return !r.isFinal;
    lastPartial_ = r.text;
    return false;
  });
  return results;
}

std::vector<RecognitionResult> PocketsphinxSession::finish() {
  if (!owner_) return {};
  auto result = owner_->finish(utterance_, pcm_);
  owner_.reset();
  if (!result) return {};
  return {std::move(*result)};
}

}  // namespace

std::shared_ptr<Recognizer> makePocketsphinxRecognizer(const std::vector<std::string>& phrases,
                                                       const PocketsphinxModel& model) {
  return std::make_shared<PocketsphinxRecognizer>(phrases, model);
}

}  // namespace orvak::platform
