// What listening holds, and what telling the recogniser the page costs. The recogniser is made
// (the models loaded), hears an utterance, is told a page (the article the spoken corpus is about,
// then a 100,000-word book) and hears again; the process's resident memory is read at each step,
// and its peak. Goals: listening holds at most 150 MB more than not listening, with a long book as
// the page; the page is made ready off the recognition thread in bounded time.
//   build/bin/orvak_bench --benchmark_filter=RecognizerContext   (alone: memory is the process's)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "app/voice/transcriber.h"
#include "bench/process_usage.h"
#include "core/base/dispatch.h"
#include "core/voice/page_language_model.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "tests/support/spoken_corpus.h"

namespace {

using namespace orvak;

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A book of about `words` words: the fixture documents' sentences, shuffled and repeated with a
// few words changed in each copy, so that it holds far more distinct phrases than any one of them.
std::string book(std::size_t words) {
  std::vector<std::string> sentences;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents")) {
    if (entry.path().extension() != ".txt") continue;
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '.' || text[i] == '\n') {
        if (i > start + 20) sentences.push_back(text.substr(start, i - start + 1));
        start = i + 1;
      }
    }
  }
  std::string all;
  for (const auto& s : sentences) all += s + " ";
  std::vector<std::string> vocabulary;
  for (const auto& s : voice::pageSentences(all)) vocabulary.insert(vocabulary.end(), s.begin(), s.end());
  std::mt19937 random(7);
  std::string out;
  std::size_t count = 0;
  while (count < words && !sentences.empty()) {
    std::shuffle(sentences.begin(), sentences.end(), random);
    for (const auto& s : sentences) {
      std::string changed = s;
      // One word of each sentence put in the place of another's.
      const auto at = changed.find(' ', changed.size() / 2);
      if (at != std::string::npos && !vocabulary.empty()) {
        changed.insert(at + 1, vocabulary[random() % vocabulary.size()] + " ");
      }
      out += changed + "\n";
      count += static_cast<std::size_t>(std::count(changed.begin(), changed.end(), ' ')) + 1;
      if (count >= words) break;
    }
  }
  return out;
}

// An utterance heard on the recognition thread's own terms: begun, fed, finished.
void hearOnce(platform::Recognizer& recognizer, const std::vector<float>& speech) {
  auto session = recognizer.begin();
  for (std::size_t at = 0; at < speech.size(); at += 160) {
    session->feed(std::span(speech).subspan(at, std::min<std::size_t>(160, speech.size() - at)));
  }
  session->finish();
}

void BM_RecognizerContext(benchmark::State& state) {
  const auto speech = test::onDeviceSpeech("save a note the keepers wound the clockwork every few hours", 16000);
  const std::string article = test::corpusPage();
  const std::string longBook = book(100000);
  for (auto _ : state) {
    const double before = bench::residentMb();
    bench::resetPeakResident();
    std::shared_ptr<platform::Recognizer> recognizer;
    try {
      recognizer = platform::makePocketsphinxRecognizer(Transcriber::preferredPhrases());
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    hearOnce(*recognizer, speech);
    const double loaded = bench::residentMb();
    const auto tell = [&](const std::string& page, double& cpu, double& wall) {
      // Virtual time runs the recogniser's making of the page on this thread, so its CPU is counted.
      dispatch::VirtualTime vt;
      const double c = processCpuSeconds();
      const auto w = std::chrono::steady_clock::now();
      recognizer->setContext({page.substr(0, 3000), page});
      vt.drain();
      cpu = processCpuSeconds() - c;
      wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w).count();
    };
    double articleCpu = 0, articleWall = 0, bookCpu = 0, bookWall = 0;
    tell(article, articleCpu, articleWall);
    hearOnce(*recognizer, speech);
    const double withArticle = bench::residentMb();
    tell(longBook, bookCpu, bookWall);
    hearOnce(*recognizer, speech);
    const double withBook = bench::residentMb();
    const double peak = bench::peakResidentMb();
    std::printf("\nresident memory, MB: before %.0f, models loaded %.0f (+%.0f), the article as the page %.0f (+%.0f), "
                "a 100,000-word book %.0f (+%.0f), peak %.0f (+%.0f)\n"
                "making the page ready: the article %.2f s of CPU (%.2f s wall), the book %.2f s (%.2f s)\n",
                before, loaded, loaded - before, withArticle, withArticle - before, withBook, withBook - before, peak,
                peak - before, articleCpu, articleWall, bookCpu, bookWall);
    state.counters["listening_mb"] = withBook - before;
    state.counters["peak_mb"] = peak - before;
    state.counters["article_cpu_s"] = articleCpu;
    state.counters["book_cpu_s"] = bookCpu;
  }
}
BENCHMARK(BM_RecognizerContext)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
