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
// an utterance that opens with a lead is decoded again, with those passes, for its free words.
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
#include <sstream>
#include <vector>

#include "platform/linux/pocketsphinx_recognizer.h"

#include "core/text/edit_distance.h"
#include "platform/linux/dictd_dictionary.h"
#include "platform/linux/free_words_check.h"
#include "platform/linux/keyword_spotter.h"
#include "platform/linux/lead_fit.h"
#include "platform/linux/lead_words_decoder.h"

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

struct DecoderFree {
  void operator()(ps_decoder_t* ps) const { ps_free(ps); }
};
using Decoder = std::unique_ptr<ps_decoder_t, DecoderFree>;

// A grammar decoder and a dictation decoder, used by one utterance at a time.
struct DecoderPair {
  Decoder grammar;  // null when no phrase could be put in a grammar
  Decoder dictation;
  Decoder freeText;  // null when the grammar has no lead
  std::optional<LeadWordDecoder> wordToDefine;  // on freeText, when "define" is a lead
  Decoder spotting;  // null when the grammar has no fixed phrase
  std::optional<KeywordSpotter> spotter;  // the fixed phrases, on spotting
};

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
// clean fits at about -20, one the speech does not hold at -30 and below.
//   - A command phrase or lead fitting worse than kPoorFit is not trusted: the speech fitted
//     nothing of the grammar well.
//   - Dictation's words are not trusted when a command phrase or lead fitted the same speech
//     better than kCommandFit: what was said was most likely that command, misheard at its
//     length ("highlight that" heard as "if i myself"), and taking dictation's words would make
//     them a question or a note of their own.
constexpr double kPoorFit = -40;
constexpr double kCommandFit = -32;
// Leads whose free words are acted on word for word: a word looked up, a note kept. A document's
// topic or a question goes to a model that makes sense of a misheard word.
constexpr std::string_view kVerbatimLeads[] = {"define", "save a note", "take a note"};
// The confidence of words that a second judge did not bear out: a verbatim lead's words live
// dictation did not hear too, a command phrase the keyphrase spotter did not find standing out of
// the speech (spotter_vote.h). Not acted on.
constexpr double kUnconfirmedConfidence = 0.2;
// Dictation's opening sounds this close to the lead's (see `leadPhoneDistance`) agree with it.
constexpr double kLeadPhoneDistance = 0.35;
// How fast confidence falls around those points, in the same units.
constexpr double kFitSpread = 3;

// Confidence from 0 to 1 that is one half at `midpoint` and rises with `fit`.
double confidenceAbove(double fit, double midpoint) { return 1 / (1 + std::exp((midpoint - fit) / kFitSpread)); }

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

class PocketsphinxSession final : public RecognitionSession {
 public:
  PocketsphinxSession(std::shared_ptr<PocketsphinxRecognizer> owner, std::unique_ptr<DecoderPair> pair);
  ~PocketsphinxSession() override;
  std::vector<RecognitionResult> feed(std::span<const float> samples) override;
  std::vector<RecognitionResult> finish() override;

 private:
  void release();
  RecognitionResult decide();
  std::string dictateAfter(int frame);

  std::shared_ptr<PocketsphinxRecognizer> owner_;
  std::unique_ptr<DecoderPair> pair_;
  std::vector<std::int16_t> pcm_;  // the whole utterance, for the second pass
  std::size_t sinceHyp_ = 0;
  std::string lastPartial_;
  bool open_ = true;
};

class PocketsphinxRecognizer final : public Recognizer, public std::enable_shared_from_this<PocketsphinxRecognizer> {
 public:
  PocketsphinxRecognizer(const std::vector<std::string>& phrases, PocketsphinxModel model)
      : model_(std::move(model)), phrases_(phrases), definable_(dictdHeadwords(model_.dictionaries)) {
    // The first pair loads the model now, so a missing model is reported here.
    auto pair = makePair();
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(pair));
  }

  AudioFormat format() const override { return AudioFormat::mono(kRate); }

  std::unique_ptr<RecognitionSession> begin() override {
    std::unique_ptr<DecoderPair> pair;
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        pair = std::move(idle_.back());
        idle_.pop_back();
      }
    }
    if (!pair) pair = makePair();
    if (pair->grammar) {
      // Each utterance starts from the model's own cepstral mean: the live estimate would carry
      // the last utterance's room (or Orvak's voice, or a burst of noise) into this one.
      cmn_live_set(ps_get_feat(pair->grammar.get())->cmn_struct, cmnInit_.data());
      if (ps_start_utt(pair->grammar.get()) < 0) throw RecognizerError("the recogniser could not start an utterance");
    }
    if (ps_start_utt(pair->dictation.get()) < 0) throw RecognizerError("the recogniser could not start an utterance");
    return std::make_unique<PocketsphinxSession>(shared_from_this(), std::move(pair));
  }

  void giveBack(std::unique_ptr<DecoderPair> pair) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(pair));
  }

 private:
  enum class Search {
    grammar,    // the command phrases, live
    spotting,   // the keyphrase spotter, over the whole utterance after it
    dictation,  // general dictation, live: no passes after the audio
    freeText,   // general dictation of a lead's free text, with the later passes for its words
  };

  Decoder makeDecoder(Search search) {
    const bool dictation = search == Search::dictation || search == Search::freeText;
    const char* later = search == Search::freeText ? "yes" : "no";
    cmd_ln_t* config =
        dictation ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model_.acousticModel.c_str(), "-lm",
                                model_.languageModel.c_str(), "-dict", model_.dictionary.c_str(), "-logfn",
                                "/dev/null", "-maxhmmpf", "3000", "-pl_window", "5", "-beam", "1e-40", "-wbeam",
                                "1e-30", "-fwdflat", later, "-bestpath", later, nullptr)
                  // The keyphrase spotter reports phrases up to the last frame.
                  : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model_.acousticModel.c_str(), "-dict",
                                model_.dictionary.c_str(), "-logfn", "/dev/null", "-bestpath", "no", "-kws_delay",
                                "0", "-topn", search == Search::grammar ? kGrammarTopN : kSpotterTopN, nullptr);
    if (config == nullptr) throw RecognizerError("the en-us model is not where it should be (" + model_.acousticModel + ")");
    Decoder ps(ps_init(config));
    if (cmnInit_.empty() && ps) {
      const int length = ps_get_feat(ps.get())->cmn_struct->veclen;
      cmnInit_.resize(static_cast<std::size_t>(length));
      cmn_live_get(ps_get_feat(ps.get())->cmn_struct, cmnInit_.data());
    }
    cmd_ln_free_r(config);
    if (!ps) throw RecognizerError("the en-us model could not be loaded from " + model_.acousticModel);
    // The product's name, so that a spoken wake word is heard as itself.
    ps_add_word(ps.get(), "orvak", "AO R V AE K", dictation ? TRUE : FALSE);
    return ps;
  }

  // The words of `phrase` when the dictionary knows each of them, else nothing.
  std::optional<std::string> known(ps_decoder_t* ps, std::string_view phrase) const {
    const std::string words = lowerWords(phrase);
    if (words.empty()) return std::nullopt;
    std::istringstream in(words);
    std::string word;
    while (in >> word) {
      char* pron = ps_lookup_word(ps, word.c_str());
      const bool found = pron != nullptr;
      std::free(pron);
      if (!found) return std::nullopt;
    }
    return words;
  }

  std::unique_ptr<DecoderPair> makePair() {
    auto pair = std::make_unique<DecoderPair>();
    pair->dictation = makeDecoder(Search::dictation);
    std::vector<std::string> fixed, leads;
    for (const auto& phrase : phrases_) {
      auto words = known(pair->dictation.get(), phrase);
      if (!words) continue;
      auto& list = isLead(phrase) ? leads : fixed;
      if (std::find(list.begin(), list.end(), *words) == list.end()) list.push_back(*words);
    }
    if (fixed.empty() && leads.empty()) return pair;
    pair->grammar = makeDecoder(Search::grammar);
    if (!leads.empty()) pair->freeText = makeDecoder(Search::freeText);
    if (pair->freeText && std::find(leads.begin(), leads.end(), kDefine) != leads.end()) {
      pair->wordToDefine.emplace(pair->freeText.get(), std::string(kDefine), definable_);
    }
    const std::string garbage = addGarbageWords(pair->grammar.get());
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
    if (top.empty()) {
      pair->grammar.reset();
      return pair;
    }
    jsgf += "public <utterance> = " + top + ";\n";
    if (ps_set_jsgf_string(pair->grammar.get(), "commands", jsgf.c_str()) < 0 ||
        ps_set_search(pair->grammar.get(), "commands") < 0) {
      pair->grammar.reset();
      return pair;
    }
    if (!fixed.empty()) {
      pair->spotting = makeDecoder(Search::spotting);
      pair->spotter.emplace(pair->spotting.get(), fixed);
    }
    return pair;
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

  PocketsphinxModel model_;
  const std::vector<std::string> phrases_;
  const std::vector<std::string> definable_;  // what the definer can look up
  std::vector<mfcc_t> cmnInit_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<DecoderPair>> idle_;
};

PocketsphinxSession::PocketsphinxSession(std::shared_ptr<PocketsphinxRecognizer> owner, std::unique_ptr<DecoderPair> pair)
    : owner_(std::move(owner)), pair_(std::move(pair)) {}

PocketsphinxSession::~PocketsphinxSession() {
  if (open_) {
    if (pair_->grammar) ps_end_utt(pair_->grammar.get());
    ps_end_utt(pair_->dictation.get());
  }
  release();
}

void PocketsphinxSession::release() {
  if (pair_) owner_->giveBack(std::move(pair_));
}

std::vector<RecognitionResult> PocketsphinxSession::feed(std::span<const float> samples) {
  std::vector<RecognitionResult> results;
  if (!open_ || samples.empty()) return results;
  const std::size_t at = pcm_.size();
  pcm_.resize(at + samples.size());
  std::transform(samples.begin(), samples.end(), pcm_.begin() + static_cast<std::ptrdiff_t>(at), [](float v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
  });
  if (pair_->grammar) ps_process_raw(pair_->grammar.get(), pcm_.data() + at, samples.size(), FALSE, FALSE);
  ps_process_raw(pair_->dictation.get(), pcm_.data() + at, samples.size(), FALSE, FALSE);
  sinceHyp_ += samples.size();
  if (sinceHyp_ >= kPartialEvery) {
    sinceHyp_ = 0;
    std::int32_t score = 0;
    std::string text = cleanHyp(ps_get_hyp(pair_->dictation.get(), &score));
    if (text != lastPartial_) {
      lastPartial_ = text;
      results.push_back({std::move(text), false});
    }
  }
  return results;
}

std::string PocketsphinxSession::dictateAfter(int frame) {
  ps_decoder_t* ps = pair_->freeText.get();
  if (ps == nullptr || pcm_.empty() || ps_start_utt(ps) < 0) return "";
  // The whole utterance at once, lead included: its cepstral mean is the utterance's, and the
  // language model hears the free words after the lead's own (decoding from the lead's end alone
  // heard "define harbor" as "neither").
  ps_process_raw(ps, pcm_.data(), pcm_.size(), FALSE, TRUE);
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

RecognitionResult PocketsphinxSession::decide() {
  ps_decoder_t* dictation = pair_->dictation.get();
  ps_end_utt(dictation);
  std::int32_t score = 0;
  RecognitionResult heard{cleanHyp(ps_get_hyp(dictation, &score)), true, true};
  if (!pair_->grammar) return heard;
  const int spoken = wordFrames(dictation);
  ps_decoder_t* grammar = pair_->grammar.get();
  ps_end_utt(grammar);
  if (ps_get_hyp(grammar, &score) == nullptr) return heard;
  const BestPath path = bestPath(grammar);
  if (path.words.empty()) return heard;
  const Fit fit = grammarFit(grammar);
  if (path.garbage) {
    // A lead fits any speech that begins about like it, with free words after. It is taken
    // only when it fits well for its length (lead_fit.h), or dictation, which knows every word,
    // heard one of the lead's own words or sounds much like it.
    const std::string lead = joined(path.words);
    const auto leadPhones = phonesOf(dictation, lead);
    const bool agreed = leadFitsAlone(fit.lead, leadPhones.size()) || sharesKeyWord(path.words, heard.text) ||
                        leadPhoneDistance(leadPhones, phonesOf(dictation, heard.text)) <= kLeadPhoneDistance;
    if (!agreed) {
      heard.confidence = 1 - confidenceAbove(fit.lead, kCommandFit);
      return heard;
    }
    std::string rest;
    bool fromWordList = false;
    if (path.words == std::vector<std::string>{std::string(kDefine)}) {
      fromWordList = pair_->wordToDefine && pair_->wordToDefine->ready();
      rest = fromWordList ? pair_->wordToDefine->wordAfter(pcm_).value_or("")
                          : longestWord(dictateAfter(path.leadEndFrame - path.firstFrame));
    } else {
      rest = dictateAfter(path.leadEndFrame - path.firstFrame);
    }
    // The second pass of dictation often hears a lead's words as other words with full confidence
    // ("define ephemeral" as "define thimble"); a refusal costs a repeat, a wrong note or
    // definition costs more. A word heard against the dictionary's own words is no such guess.
    const bool verbatim = !fromWordList &&
                          std::find(std::begin(kVerbatimLeads), std::end(kVerbatimLeads), lead) != std::end(kVerbatimLeads);
    const double confidence =
        verbatim && !dictationBearsOut(rest, heard.text) ? kUnconfirmedConfidence : confidenceAbove(fit.lead, kPoorFit);
    return {lead + (rest.empty() ? "" : " " + rest), true, false, confidence};
  }
  const double share = spoken > 0 ? static_cast<double>(wordFrames(grammar)) / spoken : 1.0;
  const bool aboutAsLong = wordCount(heard.text) <= path.words.size() + 1;
  if (share < kPhraseShare && (share < kFittingPhraseShare || fit.whole < kCommandFit || !aboutAsLong)) {
    heard.confidence = 1 - confidenceAbove(fit.whole, kCommandFit);
    return heard;
  }
  const std::string phrase = joined(path.words);
  if (pair_->spotter) {
    const auto spots = pair_->spotter->spot(pcm_);
    const auto spot = spots.find(phrase);
    if (!spotterBearsOut(spot != spots.end() ? std::optional(spot->second) : std::nullopt, fit.whole)) {
      return {phrase, true, false, kUnconfirmedConfidence};
    }
  }
  return {phrase, true, false, confidenceAbove(fit.whole, kPoorFit)};
}

std::vector<RecognitionResult> PocketsphinxSession::finish() {
  if (!open_) return {};
  open_ = false;
  auto result = decide();
  release();
  return {std::move(result)};
}

}  // namespace

std::shared_ptr<Recognizer> makePocketsphinxRecognizer(const std::vector<std::string>& phrases,
                                                       const PocketsphinxModel& model) {
  return std::make_shared<PocketsphinxRecognizer>(phrases, model);
}

}  // namespace orvak::platform
