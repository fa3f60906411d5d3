// Stage 3b, for the text of a PDF: its printed lines become pieces of their own, so that what a
// viewer gives as one text per page (Evince), one per paragraph (Chromium) or one per line
// (Firefox) is read alike; then what the lines hold besides the text is taken out or put in its
// place.
#include <algorithm>
#include <set>

#include "core/page/cleaner_stages.h"
#include "core/page/pdf_text.h"
#include "core/page/running_lines.h"
#include "core/text/text.h"

namespace orvak::Cleaner::detail {

namespace {

// The most lines a footnote runs over before the sentence it interrupts goes on.
constexpr std::size_t kMaxNoteLines = 12;
// A footnote's mark is set in type at most this size of the text's.
constexpr double kMarkSize = 0.85;
// Fewer lines than this on each, on average, the parts of a document are its paragraphs or lines,
// not its pages.
constexpr std::size_t kMinPageLines = 10;

std::vector<std::string_view> linesOf(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\n' && s[i] != '\r') continue;
    out.push_back(s.substr(start, i - start));
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    start = i + 1;
  }
  out.push_back(s.substr(start));
  return out;
}

std::string_view trimmed(std::string_view s) { return text::trim(s); }

std::string_view lastGrapheme(std::string_view s) {
  s = trimmed(s);
  if (s.empty()) return {};
  const auto g = text::graphemes(s);
  return g.empty() ? std::string_view{} : g.back();
}

std::string_view firstGrapheme(std::string_view s) {
  s = trimmed(s);
  return s.empty() ? std::string_view{} : text::graphemePrefix(s, 1);
}

bool isDigits(std::string_view s) {
  return !s.empty() && s.size() <= 4 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A page's number between dashes ("-2-", "— 3 —"), which no text writes but a page's head or foot;
// a bare number may be a table's figure and is left to the running-line rule.
bool isDashedPageNumber(std::string_view s) {
  s = trimmed(s);
  bool dashed = false;
  for (std::string_view dash : {"-", "\u2013", "\u2014"}) {
    if (s.starts_with(dash) && s.ends_with(dash) && s.size() > 2 * dash.size()) {
      s = s.substr(dash.size(), s.size() - 2 * dash.size());
      dashed = true;
      break;
    }
  }
  return dashed && isDigits(trimmed(s));
}

// A footnote's mark a viewer gives apart from its line (pdf.js): a number of one or two digits
// in smaller type, printed on the line of the text before it.
bool isRaisedMark(std::string_view line, const std::optional<Frame>& mark, const std::optional<Frame>& before) {
  line = trimmed(line);
  if (!mark || !before || line.empty() || line.size() > 2 || !isDigits(line)) return false;
  const double middle = (*mark)[1] + (*mark)[3] / 2;
  return (*mark)[3] < kMarkSize * (*before)[3] && middle >= (*before)[1] && middle <= (*before)[1] + (*before)[3];
}

// The index of the page each piece is printed on: pages are the children of the deepest node
// that holds every piece (Evince's view holding its pages, pdf.js's viewer, Chromium's document),
// counted among its children of their kind, so pages a viewer has not drawn yet still count and
// whatever else the node holds does not. Children that hold a few lines each are the paragraphs
// or lines of the one page a viewer has given so far (Chromium's and pdf.js's first): all is on
// one page.
std::vector<int> pagesOf(const std::vector<Piece>& pieces, const NodeTree& tree) {
  std::vector<int> pages(pieces.size(), 0);
  if (pieces.empty()) return pages;
  int common = pieces.front().node;
  for (const Piece& p : pieces) {
    while (common > 0 && !tree.isAtOrBelow(p.node, common)) common = std::max(tree.parent(common), 0);
  }
  // A page given as one text, alone in the walk (Evince's last page, read in a part of its own), is
  // counted among the pages beside it, as it is when others come with it.
  const bool onePage = std::all_of(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.node == common; });
  if (onePage && tree.parent(common) >= 0) common = tree.parent(common);
  const auto& children = tree.children(common);
  const auto sameKind = [&](int a, int b) {
    return tree.node(a).role == tree.node(b).role && tree.node(a).subrole == tree.node(b).subrole;
  };
  std::size_t lines = 0;
  std::vector<int> holders;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    int page = pieces[k].node;
    while (page >= 0 && tree.parent(page) != common) page = tree.parent(page);
    if (page < 0) continue;
    pages[k] = int(std::count_if(children.begin(), std::find(children.begin(), children.end(), page),
                                 [&](int c) { return sameKind(c, page); }));
    lines += std::size_t(std::count(pieces[k].text.begin(), pieces[k].text.end(), '\n')) + 1;
    if (holders.empty() || holders.back() != page) holders.push_back(page);
  }
  if (!onePage && lines < kMinPageLines * holders.size()) std::fill(pages.begin(), pages.end(), 0);
  return pages;
}

// Whether a text ends a sentence (or a heading's line, which has no letter after it to continue).
bool endsSentence(std::string_view s) {
  std::string_view g = lastGrapheme(s);
  for (std::string_view close : {"\u201D", "\u2019", "\"", "'", ")"}) {
    if (g == close) {
      s = trimmed(s);
      s.remove_suffix(close.size());
      g = lastGrapheme(s);
      break;
    }
  }
  return g == "." || g == "!" || g == "?" || g == ":";
}

bool startsLower(std::string_view s) {
  const auto g = firstGrapheme(s);
  return text::isLetter(g) && !text::isUppercase(g);
}

bool startsUpper(std::string_view s) {
  const auto g = firstGrapheme(s);
  return text::isLetter(g) && text::isUppercase(g);
}

// A footnote's mark and where its text begins: "1 Her diary ..." → 2; a mark alone → its length.
std::optional<std::size_t> noteMark(std::string_view s) {
  s = trimmed(s);
  std::size_t i = 0;
  while (i < s.size() && i < 2 && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == 0) return std::nullopt;
  if (i == s.size()) return i;
  if (s[i] != ' ') return std::nullopt;
  while (i < s.size() && s[i] == ' ') ++i;
  return startsUpper(s.substr(i)) ? std::optional<std::size_t>(i) : std::nullopt;
}

// The address a link's element gives as its text where the viewer has no printed text for it.
bool isAddress(std::string_view s) {
  s = trimmed(s);
  if (s.find(' ') != std::string_view::npos) return false;
  const auto scheme = s.find("://");
  return (scheme != std::string_view::npos && scheme > 0) || s.starts_with("www.") || s.starts_with("mailto:");
}

bool hyphenEnds(std::string_view s) {
  s = trimmed(s);
  for (std::string_view h : {"-", "\u2010", "\u00AD", "\x02"}) {
    if (s.ends_with(h)) {
      s.remove_suffix(h.size());
      return text::isLetter(lastGrapheme(s));
    }
  }
  return false;
}

std::string withoutTrailingHyphen(std::string_view s) {
  s = text::trimEnd(s, text::TrimSet::whitespaces);
  for (std::string_view h : {"-", "\u2010", "\u00AD", "\x02"}) {
    if (s.ends_with(h)) {
      s.remove_suffix(h.size());
      break;
    }
  }
  return std::string(s);
}

std::string lastWord(std::string_view s) {
  std::string word;
  // The graphemes are views into the text: it must outlive them.
  const std::string bare = withoutTrailingHyphen(s);
  const auto g = text::graphemes(bare);
  for (auto it = g.rbegin(); it != g.rend() && text::isLetter(*it); ++it) word.insert(0, *it);
  return text::lowercase(word);
}

std::string firstWord(std::string_view s) {
  std::string word;
  for (const auto g : text::graphemes(trimmed(s))) {
    if (!text::isLetter(g)) break;
    word += g;
  }
  return text::lowercase(word);
}

// Whether a line ends in a capital standing alone that is no word ("T" + "able": the viewer broke
// the word after a kerned capital; "A" and "I" are words).
bool endsInLoneCapital(std::string_view s) {
  s = trimmed(s);
  const auto space = s.rfind(' ');
  const std::string_view last = space == std::string_view::npos ? s : s.substr(space + 1);
  return text::graphemeCount(last) == 1 && text::isLetter(last) && text::isUppercase(last) && last != "A" &&
         last != "I";
}

// The compounds written whole on a line somewhere in the text ("well-known").
std::set<std::string> compoundsOf(const std::vector<Piece>& pieces) {
  std::set<std::string> out;
  for (const Piece& p : pieces) {
    const auto g = text::graphemes(p.text);
    for (std::size_t i = 1; i + 1 < g.size(); ++i) {
      if (g[i] != "-" || !text::isLetter(g[i - 1]) || !text::isLetter(g[i + 1])) continue;
      std::size_t a = i, b = i + 1;
      while (a > 0 && text::isLetter(g[a - 1])) --a;
      while (b < g.size() && text::isLetter(g[b])) ++b;
      std::string compound;
      for (std::size_t k = a; k < b; ++k) compound += g[k];
      out.insert(text::lowercase(compound));
    }
  }
  return out;
}

// Where the first sentence of `s` ends (bytes, past its punctuation), if inside it.
std::optional<std::size_t> sentenceEnd(std::string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    const char c = s[i];
    if ((c == '.' || c == '!' || c == '?') && s[i + 1] == ' ' && i > 0 && s[i - 1] != ' ') return i + 1;
  }
  return std::nullopt;
}

// The footnotes that interrupt a sentence (a mark on a line of its own or before the note's
// text, after a line that does not end a sentence) go after the end of that sentence; a mark or
// page number standing alone anywhere else is left out. A sentence the text ends in has its note
// after it, unless the document goes on past the text (`textGoesOn`): the rest of the sentence
// is on the page to come, and the note is read there, after it. Read here, it would stand between
// the sentence's two parts, and a read going on could not make that sentence whole again.
std::vector<Piece> placeNotes(std::vector<Piece> pieces, DropCounters& dropped, bool textGoesOn) {
  std::vector<Piece> out;
  out.reserve(pieces.size());
  std::vector<Piece> held;  // a footnote waiting for the sentence it interrupts to end
  const auto release = [&] {
    for (auto& p : held) out.push_back(std::move(p));
    held.clear();
  };
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    Piece& piece = pieces[k];
    const std::string_view t = trimmed(piece.text);
    const auto mark = noteMark(t);
    const bool alone = mark && *mark == t.size();
    // A sentence cut by a note ends its line in a word; a number after a number is a table's figure.
    const bool interrupts = !out.empty() && !endsSentence(out.back().text) &&
                            text::isLetter(lastGrapheme(out.back().text)) && held.empty();
    const bool nextUpper = k + 1 < pieces.size() && startsUpper(pieces[k + 1].text);
    if (mark && interrupts && (!alone || nextUpper)) {
      // The note: this line and the ones after it up to the first that ends a sentence.
      Piece first = piece;
      first.text = std::string(t.substr(*mark));
      if (!first.text.empty()) held.push_back(std::move(first));
      dropped.add("footnote-mark", int(*mark), 0);
      std::size_t j = k;
      while ((held.empty() || !endsSentence(held.back().text)) && j + 1 < pieces.size() && j - k < kMaxNoteLines) {
        held.push_back(std::move(pieces[++j]));
      }
      k = j;
      continue;
    }
    if (isDashedPageNumber(t)) {
      dropped.add("page-number", piece.textChars, 1);
      continue;
    }
    if (held.empty()) {
      out.push_back(std::move(piece));
      continue;
    }
    // The interrupted sentence goes on here: the note follows its end.
    if (const auto end = sentenceEnd(piece.text)) {
      Piece rest = piece;
      rest.text = piece.text.substr(*end);
      piece.text.resize(*end);
      out.push_back(std::move(piece));
      release();
      if (!trimmed(rest.text).empty()) out.push_back(std::move(rest));
    } else {
      const bool ends = endsSentence(piece.text);
      out.push_back(std::move(piece));
      if (ends) release();
    }
  }
  if (textGoesOn) {
    for (const Piece& p : held) dropped.add("footnote-ahead", text::graphemeCount(p.text), 1);
    held.clear();
  }
  release();
  return out;
}

}  // namespace

std::vector<Piece> pdfPieces(std::vector<Piece> pieces, const NodeTree& tree, DropCounters& dropped,
                             bool textGoesOn, const std::vector<RunningShape>& knownRunning,
                             std::vector<RunningShape>* foundRunning) {
  std::vector<Piece> lines;
  std::vector<PageLine> pageLines;
  std::vector<std::optional<Frame>> frames;  // of the lines a text of their own gives
  lines.reserve(pieces.size());
  const std::vector<int> pages = pagesOf(pieces, tree);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Piece& piece = pieces[k];
    // A link's address the viewer put where the link is (pdf.js names its link areas so) is no
    // printed text: read there it would cut a sentence in two.
    if (tree.node(piece.node).role == Role::link && isAddress(piece.text)) {
      dropped.add("link-address", piece.textChars, 1);
      continue;
    }
    const auto pieceLines = linesOf(piece.text);
    // Where a line is its text's only one, its text's place is the line's.
    const auto& frame = tree.node(piece.node).frame;
    const std::optional<Frame> lineFrame =
        frame && std::count_if(pieceLines.begin(), pieceLines.end(), [](auto l) { return !trimmed(l).empty(); }) == 1
            ? frame
            : std::nullopt;
    const std::optional<double> lineTop = lineFrame ? std::optional((*lineFrame)[1]) : std::nullopt;
    for (const auto line : pieceLines) {
      if (trimmed(line).empty()) continue;
      Piece p;
      p.node = piece.node;
      p.text = repairPdfText(line);
      p.textChars = text::graphemeCount(p.text);
      p.printed = true;
      lines.push_back(std::move(p));
      pageLines.push_back({pages[k], {}, lineTop});
      frames.push_back(lineFrame);
    }
  }
  // A page's head and foot are printed on every page: read there they would cut sentences that
  // run over a page's end.
  for (std::size_t k = 0; k < lines.size(); ++k) pageLines[k].text = lines[k].text;
  const std::vector<bool> running = runningLines(pageLines, knownRunning, foundRunning);
  std::vector<Piece> text;
  text.reserve(lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (running[k]) {
      dropped.add("running-line", lines[k].textChars, 1);
    } else if (k > 0 && isRaisedMark(lines[k].text, frames[k], frames[k - 1])) {
      dropped.add("footnote-mark", lines[k].textChars, 1);
    } else {
      text.push_back(std::move(lines[k]));
    }
  }
  lines = placeNotes(std::move(text), dropped, textGoesOn);

  // Lines join: a word hyphenated across two lines is one word (pdf_text.h says when the hyphen
  // stays), and a line that goes on with a sentence goes on with its paragraph.
  const auto compounds = compoundsOf(lines);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    Piece& before = lines[k - 1];
    Piece& piece = lines[k];
    if (hyphenEnds(before.text) && text::isLetter(firstGrapheme(piece.text))) {
      const bool compound =
          startsUpper(piece.text) || compounds.contains(lastWord(before.text) + "-" + firstWord(piece.text));
      before.text = withoutTrailingHyphen(before.text) + (compound ? "-" : "");
      piece.joinsPrevious = true;
      piece.continuesParagraph = true;
    } else if (!endsSentence(before.text) && startsLower(piece.text)) {
      piece.continuesParagraph = true;
      piece.joinsPrevious = endsInLoneCapital(before.text);
    }
  }
  for (Piece& p : lines) p.textChars = text::graphemeCount(p.text);
  return lines;
}

}  // namespace orvak::Cleaner::detail
