// The page as a recogniser's context: its words and a trigram model of them. The model must be a
// proper one (every history's probabilities over the page's words sum to one, through the backoff
// weights), or a recogniser mixing it with the general model ranks words by a skewed measure.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/voice/page_language_model.h"

namespace orvak::voice {
namespace {

// Each case pairs a text with the sentences expected from it. Sentences end at ".", "!", ";" and
// line breaks. A token such as "1820s" is dropped and splits its sentence in two: "Built in the
// 1820s by hand" gives "built in the" and "by hand". A text of only punctuation and digits gives
// no sentence at all.
TEST(PageLanguageModel, SentencesAreLowerCaseWordsCutWhereNoDictionarySpellsThem) {
  const std::vector<std::pair<std::string, PageSentences>> cases{
      {"The lens. It FOLDED light!", {{"the", "lens"}, {"it", "folded", "light"}}},
      {"Fresnel's rings; the keepers\xE2\x80\x99 work", {{"fresnel's", "rings"}, {"the", "keepers", "work"}}},
      {"Built in the 1820s by hand", {{"built", "in", "the"}, {"by", "hand"}}},
      {"a caf\xC3\xA9 by the quay\nNew line", {{"a"}, {"by", "the", "quay"}, {"new", "line"}}},
      {"'quoted' words, and-hyphens", {{"quoted", "words", "and", "hyphens"}}},
      {"  ... 42 !? ", {}},
  };
  // The text is streamed after a failed check, so a mismatch names its case.
  for (const auto& [text, sentences] : cases) EXPECT_EQ(pageSentences(text), sentences) << text;
}

TEST(PageLanguageModel, VocabularyIsMostFrequentFirstThenInOrderSeen) {
  // Counts are c 3, a 2, b 1, so the order is c, a, b.
  EXPECT_EQ(pageVocabulary(pageSentences("b a c. a c. c")), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_TRUE(pageVocabulary({}).empty());
}

// The model read back as a recogniser reads an ARPA file: log10 probabilities and backoff weights.
struct Arpa {
  // Order mapped to the count its "ngram N=M" header line declares.
  std::map<int, int> declared;
  std::map<std::string, std::pair<double, double>> grams;  // "w1 w2" → (log10 p, log10 backoff)
  // Unigrams in file order, less "<s>": every word the model can predict, "</s>" included.
  std::vector<std::string> words;

  // A section marker such as "\2-grams:" sets the order. Each other non-blank line in a section is
  // read as a log probability, that many words, and an optional backoff.
  explicit Arpa(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int order = 0;
    while (std::getline(in, line)) {
      if (line.rfind("ngram ", 0) == 0) {
        // "ngram 2=17" gives declared[2] = 17; stoi on "2=17" stops at the '='.
        declared[std::stoi(line.substr(6))] = std::stoi(line.substr(line.find('=') + 1));
      } else if (line.size() > 2 && line[0] == '\\' && line[1] >= '1' && line[1] <= '9') {
        order = line[1] - '0';
      } else if (order > 0 && !line.empty() && line[0] != '\\') {
        std::istringstream fields(line);
        double p = 0;
        fields >> p;
        std::string gram, w;
        // Exactly `order` words are read, so a trailing backoff is never taken as a word.
        for (int i = 0; i < order && fields >> w; ++i) gram += (gram.empty() ? "" : " ") + w;
        double backoff = 0;
        // With no backoff field the weight stays log10 0, that is a weight of 1.
        fields >> backoff;
        grams[gram] = {p, backoff};
        // "<s>" only ever starts a history and is never predicted, so it is left out of the words
        // summed over.
        if (order == 1 && gram != "<s>") words.push_back(gram);
      }
    }
  }
  int count(int order) const {
    int n = 0;
    // A key's order is its spaces plus one: "a b c" counts as a trigram.
    for (const auto& [gram, values] : grams) n += static_cast<int>(std::count(gram.begin(), gram.end(), ' ')) + 1 == order;
    return n;
  }
  // P(w | history) in the usual backoff way.
  double probability(const std::vector<std::string>& history, const std::string& w) const {
    std::string gram;
    for (const auto& h : history) gram += h + " ";
    gram += w;
    // A listed n-gram answers directly with 10 to the power of its log probability.
    if (const auto it = grams.find(gram); it != grams.end()) return std::pow(10.0, it->second.first);
    // A word not even listed as a unigram has probability 0.
    if (history.empty()) return 0;
    std::string context;
    for (const auto& h : history) context += (context.empty() ? "" : " ") + h;
    const auto it = grams.find(context);
    const double backoff = it != grams.end() ? std::pow(10.0, it->second.second) : 1.0;
    // For P(w | a b) with "a b w" unlisted, this gives backoff(a b) × P(w | b). A history with no
    // entry of its own backs off with weight 1.
    return backoff * probability({history.begin() + 1, history.end()}, w);
  }
};

TEST(PageLanguageModel, EveryHistoryOfTheModelSumsToOne) {
  const auto sentences = pageSentences(
      "The keeper wound the clock. The keeper trimmed the wick. The clock ran all night. "
      "A ship saw the light. The light turned and the ship saw the flash. The keeper slept at dawn.");
  // Default limits, then bigrams cut to 6 and trigrams to 3, then words cut to 5. The checks below
  // read the fields as words/bigrams/trigrams.
  for (const PageModelLimits limits : {PageModelLimits{}, PageModelLimits{20000, 6, 3}, PageModelLimits{5, 100, 100}}) {
    const Arpa model(pageArpa(sentences, limits));
    ASSERT_FALSE(model.words.empty());
    // Each header count must match the entries actually listed at that order.
    for (const auto& [order, n] : model.declared) EXPECT_EQ(model.count(order), n) << "order " << order;
    EXPECT_LE(static_cast<std::size_t>(model.count(2)), limits.bigrams);
    EXPECT_LE(static_cast<std::size_t>(model.count(3)), limits.trigrams);
    EXPECT_LE(model.words.size(), limits.words + 1);  // and </s>
    // The empty history is the unigram distribution itself.
    std::vector<std::vector<std::string>> histories{{}};
    for (const auto& [gram, values] : model.grams) {
      std::istringstream in(gram);
      std::vector<std::string> words;
      for (std::string w; in >> w;) words.push_back(w);
      // Unigrams and bigrams are the only possible histories for a trigram model. A gram ending in
      // "</s>" is never followed by a word.
      if (words.size() < 3 && words.back() != "</s>") histories.push_back(words);
    }
    for (const auto& history : histories) {
      double sum = 0;
      for (const auto& w : model.words) sum += model.probability(history, w);
      std::string named;
      for (const auto& h : history) named += h + " ";
      // The 1e-3 tolerance absorbs the rounding of the log10 values written as text.
      EXPECT_NEAR(sum, 1.0, 1e-3) << "after \"" << named << "\" (limits " << limits.words << "/" << limits.bigrams
                                  << "/" << limits.trigrams << ")";
    }
  }
}

TEST(PageLanguageModel, ThePagesOwnPhrasesAreItsLikeliest) {
  const Arpa model(pageArpa(pageSentences("Fresnel cut the lens into rings. The rings bend the light. Cut the cost.")));
  EXPECT_GT(model.probability({"the", "lens"}, "into"), model.probability({"the", "lens"}, "light"));
  EXPECT_GT(model.probability({"cut", "the"}, "lens"), model.probability({"cut", "the"}, "fresnel"));
  // Backoff through the unigrams keeps an unseen continuation above zero.
  EXPECT_GT(model.probability({"cut", "the"}, "fresnel"), 0);  // never impossible after any history
  // No sentences yields no ARPA text at all.
  EXPECT_TRUE(pageArpa({}).empty());
}

}  // namespace
}  // namespace orvak::voice
