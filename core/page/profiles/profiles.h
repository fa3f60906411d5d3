// The reading profiles, each with the rule that takes a program for it. `chooseProfile`
// (core/page/reading_profile.h) asks the rules in `all()`'s order. Adding a program family is
// one file here, its line in `all()`, and a desktop test on the real program.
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

// Web pages.
extern const Rule kPdfChromium;  // before the browser's own rule: the page is a PDF
extern const Rule kWebElectron;
extern const Rule kWebChromium;
extern const Rule kPdfJs;        // before the browser's own rule: the page is a PDF
extern const Rule kWebGecko;
extern const Rule kWebWebKit;
extern const Rule kWebQtWebEngine;
// Mail.
extern const Rule kMail;
// Documents.
extern const Rule kLibreOfficeCalc;     // before Writer's: LibreOffice's modules share an executable
extern const Rule kLibreOfficeImpress;  // likewise
extern const Rule kLibreOfficeWriter;
extern const Rule kPdfOkular;
extern const Rule kPdfPoppler;
// Terminals.
extern const Rule kTerminalVte;
extern const Rule kTerminalKonsole;
// Text views, known by their toolkit: after every program known by name.
extern const Rule kTextViewGtk4;
extern const Rule kTextViewGtk3;
extern const Rule kTextViewKTextEditor;  // before Qt's: its programs are Qt programs
extern const Rule kTextViewQt;

// The rules in the order they are asked.
std::span<const Rule* const> all();

}  // namespace orvak::profiles
