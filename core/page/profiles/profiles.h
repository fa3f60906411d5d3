// The reading profiles, each with the rule that takes a program for it. `chooseProfile`
// (core/page/reading_profile.h) asks the rules in `all()`'s order, which is the order of
// ORVAK_PROFILE_RULES: that one list declares the rules and orders them, so a rule cannot be
// defined and left out. Adding a program family is one file here, its line in the list, and a
// desktop test on the real program.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/page/reading_profile.h"

namespace orvak::profiles {

// What a rule knows a program by, the strongest evidence first: the order of the rules' kinds in
// ORVAK_PROFILE_RULES.
enum class Evidence : std::uint8_t {
  // Its identity: its desktop id or executable, its executable's folder, and the document it
  // shows where that changes its reading (a browser showing a PDF).
  name,
  // A web engine's library it mapped. That tells how one part of a program draws, not what the
  // program is: a document viewer links WebKitGTK for its e-book backend while its pages are its
  // own, so a program known by name is never taken by its engine.
  engine,
  // What its accessibility bridge calls its toolkit: any program of that toolkit.
  toolkit,
};

struct Rule {
  ReadingProfile profile;
  // Whether the program these facts describe reads with `profile`.
  bool (*takes)(const ProgramFacts& facts) = nullptr;
  Evidence by = Evidence::name;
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

// Every rule, in the order they are asked: RULE(name) for each. The first rule that takes a
// program wins, so the rules come by their evidence, strongest first (tests/core/page/
// reading_profile_test.cpp checks it): programs known by name, then by the web engine they
// mapped, then by their toolkit. Within programs known by name, a document that changes a
// program's reading comes before that program's own rule.
#define ORVAK_PROFILE_RULES(RULE)                                                    \
  /* By name: web pages. */                                                           \
  RULE(kPdfChromium) /* before the browser's own rule: the page is a PDF */          \
  RULE(kWebElectron)                                                                  \
  RULE(kWebChromium)                                                                  \
  RULE(kPdfJs) /* before the browser's own rule: the page is a PDF */                \
  RULE(kWebGecko)                                                                     \
  RULE(kWebWebKit)                                                                    \
  /* By name: mail. */                                                                \
  RULE(kMailThunderbird) /* before the family's: its panes are known by their ids */  \
  RULE(kMail)                                                                         \
  /* By name: documents. */                                                           \
  RULE(kLibreOfficeCalc) /* before Writer's: LibreOffice's modules share an executable */ \
  RULE(kLibreOfficeImpress) /* likewise */                                            \
  RULE(kLibreOfficeWriter)                                                            \
  RULE(kGnumeric)                                                                     \
  RULE(kPdfOkular)                                                                    \
  RULE(kPdfPoppler)                                                                   \
  /* By name: terminals and KDE's editor component. */                                \
  RULE(kTerminalVte)                                                                  \
  RULE(kTerminalKonsole)                                                              \
  RULE(kTextViewKTextEditor)                                                          \
  /* By the web engine mapped: a program of no kind named above that shows its */     \
  /* document through the engine (a help viewer, a browser of no name). */            \
  RULE(kEngineWebKit)                                                                 \
  RULE(kEngineQtWebEngine)                                                            \
  /* By toolkit: text views. */                                                       \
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
