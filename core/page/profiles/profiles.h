// The reading profiles, each with the rule that takes a program for it. `chooseProfile`
// (core/page/reading_profile.h) asks the rules in `all()`'s order, which is the order of
// ORVAK_PROFILE_RULES: that one list declares the rules and orders them, so a rule cannot be
// defined and left out. Adding a program family is one file here, its line in the list, and a
// desktop test on the real program.
#pragma once

#include <span>
#include <string_view>

#include "core/page/reading_profile.h"

namespace orvak::profiles {

struct Rule {
  ReadingProfile profile;
  // Whether the program these facts describe reads with `profile`.
  bool (*takes)(const ProgramFacts& facts) = nullptr;
};

// --- Facts the rules share.
// Whether the toolkit is `name` (ignoring case); with `major`, of that major version.
bool toolkitIs(const ProgramFacts& facts, std::string_view name, std::optional<int> major = std::nullopt);
// Whether the document shown is a PDF (its address's path ends in ".pdf").
bool showsPdf(const ProgramFacts& facts);
// Electron programs and Chromium-family browsers, by the marks of their executable's folder.
bool isElectron(const ProgramFacts& facts);
bool isChromiumFamily(const ProgramFacts& facts);

extern const ReadingProfile kDefault;

// Every rule, in the order they are asked: RULE(name) for each.
#define ORVAK_PROFILE_RULES(RULE)                                                    \
  /* Web pages. */                                                                    \
  RULE(kPdfChromium) /* before the browser's own rule: the page is a PDF */          \
  RULE(kWebElectron)                                                                  \
  RULE(kWebChromium)                                                                  \
  RULE(kPdfJs) /* before the browser's own rule: the page is a PDF */                \
  RULE(kWebGecko)                                                                     \
  RULE(kWebWebKit)                                                                    \
  RULE(kWebQtWebEngine)                                                               \
  /* Mail. */                                                                         \
  RULE(kMail)                                                                         \
  /* Documents. */                                                                    \
  RULE(kLibreOfficeCalc) /* before Writer's: LibreOffice's modules share an executable */ \
  RULE(kLibreOfficeImpress) /* likewise */                                            \
  RULE(kLibreOfficeWriter)                                                            \
  RULE(kGnumeric)                                                                     \
  RULE(kPdfOkular)                                                                    \
  RULE(kPdfPoppler)                                                                   \
  /* Terminals. */                                                                    \
  RULE(kTerminalVte)                                                                  \
  RULE(kTerminalKonsole)                                                              \
  /* Text views, known by their toolkit: after every program known by name. */        \
  RULE(kTextViewKTextEditor) /* before Qt's: its programs are Qt programs */          \
  RULE(kTextViewGtk4)                                                                 \
  RULE(kTextViewGtk3)                                                                 \
  RULE(kTextViewQt)

// The rules the list names, and no others: a rule's file defines it as
// `constinit const Rule Rules::kNAME = {...}`, which does not compile for a name left out of the
// list, and a name listed twice or never defined fails the build too.
struct Rules {
#define ORVAK_DECLARE_PROFILE_RULE(name) static const Rule name;
  ORVAK_PROFILE_RULES(ORVAK_DECLARE_PROFILE_RULE)
#undef ORVAK_DECLARE_PROFILE_RULE
};

// The rules in the order they are asked.
std::span<const Rule* const> all();

}  // namespace orvak::profiles
