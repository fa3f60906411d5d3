// On-device recognition with pocketsphinx and Debian's US English model.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/recognizer.h"

namespace orvak::platform {

// Where Debian's pocketsphinx-en-us puts the model.
struct PocketsphinxModel {
  std::string acousticModel = "/usr/share/pocketsphinx/model/en-us/en-us";
  std::string languageModel = "/usr/share/pocketsphinx/model/en-us/en-us.lm.bin";
  std::string dictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
  // The dictd databases the definer reads: "define" is heard with one of their headwords.
  std::filesystem::path dictionaries = "/usr/share/dictd";
  // Called on the thread that makes a page's searches, midway through making them (a test holds a
  // build there, to hear an utterance meanwhile), and once they are in place.
  std::function<void()> building;
  std::function<void()> built;
};

// At 16 kHz. Each utterance runs two searches over the same audio: a grammar of `phrases` (the
// command phrases; words the dictionary lacks are left out of it) and general dictation. Partial
// results come from dictation; the final text is the grammar's phrase when the audio fits it about
// as well as dictation's words do, a command's lead with the words a second pass of dictation
// hears after it (after "define", one headword of the dictd databases in `dictionaries`), else
// dictation's. Told the page being read (`setContext`), dictation expects its words and phrases
// and "define" its words first. The models are loaded once: one utterance is heard at a time, and
// one begun while another is open takes over from it. Throws RecognizerError when the model cannot
// be loaded. Sessions keep the recogniser alive.
std::shared_ptr<Recognizer> makePocketsphinxRecognizer(const std::vector<std::string>& phrases,
                                                       const PocketsphinxModel& model = {});

}  // namespace orvak::platform
