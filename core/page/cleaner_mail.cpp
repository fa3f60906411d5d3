// Recognising webmail pages and their furniture, mail subjects, quoted replies and back matter.
#include <algorithm>
#include "core/page/cleaner.h"
#include "core/page/cleaner_stages.h"
#include "core/page/cleaner_vocabulary.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace orvak::Cleaner {

namespace {

using text::Regex;

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The host of an absolute URL with an authority ("scheme://[user@]host[:port]/..."), as written;
// absent for text that is no URL or has no host.
std::optional<std::string> urlHost(std::string_view url) {
  for (unsigned char c : url) {
    // What a URL may not hold unescaped: controls, space, non-ASCII and the unsafe punctuation.
    if (c <= 0x20 || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(char(c)) != std::string_view::npos) {
      return std::nullopt;
    }
  }
  static const Regex authority(R"(^[A-Za-z][A-Za-z0-9+.\-]*://(?:[^/?#@]*@)?(\[[^\]/?#]*\]|[^/?#:]*)(?::\d*)?(?:[/?#]|$))");
  const auto m = authority.firstMatch(url);
  if (!m || m->groups[1].empty()) return std::nullopt;
  return m->groups[1];
}

}  // namespace

bool matches(const text::Regex& re, std::string_view text) { return re.containsMatch(text); }

bool matchesAny(const std::vector<text::Regex>& patterns, std::string_view text) {
  if (text::graphemeCount(text) > 40) return false;
  const text::U16Text subject(text);
  for (const auto& re : patterns) {
    if (re.containsMatch(subject.str())) return true;
  }
  return false;
}

bool isMail(const std::optional<std::string>& url) {
  if (!url) return false;
  const auto host = urlHost(*url);
  if (!host) return false;
  const auto& hosts = vocabulary().mailHosts;
  return std::find(hosts.begin(), hosts.end(), *host) != hosts.end();
}

std::optional<std::string> mailSubject(const std::optional<std::string>& headerText) {
  if (!headerText) return std::nullopt;
  std::vector<std::string_view> lines;
  std::string_view s = *headerText;
  std::size_t lineStart = 0, at = 0;
  for (auto g : text::graphemes(s)) {
    if (text::isNewline(g)) {
      lines.push_back(text::trim(s.substr(lineStart, at - lineStart), text::TrimSet::whitespaces));
      lineStart = at + g.size();
    }
    at += g.size();
  }
  lines.push_back(text::trim(s.substr(lineStart), text::TrimSet::whitespaces));

  const auto to = std::find_if(lines.begin(), lines.end(),
                               [](std::string_view l) { return startsWith(l, "To:") || l == "To"; });
  if (to == lines.end()) return std::nullopt;
  for (auto it = lines.begin(); it != to; ++it) {
    if (text::graphemeCount(*it) >= 2 && !startsWith(*it, "From:") && !startsWith(*it, "Cc:")) return std::string(*it);
  }
  return std::nullopt;
}

bool isMailFurniture(std::string_view input) {
  const std::string n = norm(input);
  const int chars = text::graphemeCount(n);
  if (chars > 100) return false;
  const auto& v = vocabulary();
  if (v.mailLabels.contains(text::nfc(text::lowercase(n)))) return true;
  if (chars > 40) return false;
  return std::any_of(v.mailPatterns.begin(), v.mailPatterns.end(), [&](const Regex& re) { return matches(re, n); });
}

namespace detail {

namespace {

// The text a link shows: its own, or that of the runs inside it.
std::string linkText(const NodeTree& tree, int link) {
  std::string out;
  if (tree.node(link).text) out = *tree.node(link).text;
  for (int i = link + 1; i < tree.size() && tree.isAtOrBelow(i, link); ++i) {
    if (tree.node(i).text) out += *tree.node(i).text;
  }
  return out;
}

}  // namespace

void markMailChrome(NodeTree& tree, int region) {
  for (int i = region + 1; i < tree.size() && tree.isAtOrBelow(i, region); ++i) {
    const AXNode& n = tree.node(i);
    if (n.role == Role::image || (n.role == Role::link && isMailFurniture(linkText(tree, i)))) {
      tree.setMark(i, "mail-furniture");
    }
  }
  tree.refresh();
}

namespace {

struct HeaderLine {
  std::string label;  // lower-case
  std::string_view value;
};

// "Label: value", the label one word of letters, digits and hyphens ("Reply-To"); French puts a
// space before the colon.
std::optional<HeaderLine> headerLine(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view label = text::trimEnd(line.substr(0, colon), text::TrimSet::whitespaces);
  if (label.empty() || text::graphemeCount(label) > 30) return std::nullopt;
  for (auto g : text::graphemes(label)) {
    if (!text::isLetter(g) && g != "-" && !(g.size() == 1 && g[0] >= '0' && g[0] <= '9')) return std::nullopt;
  }
  return HeaderLine{text::lowercase(label), text::trim(line.substr(colon + 1), text::TrimSet::whitespaces)};
}

// The name a sender's address gives: "Ann Lee <ann@example.org>" and "ann@example.org (Ann Lee)"
// give "Ann Lee", a quoted name loses its quotes; a bare address is all there is to say.
std::string senderName(std::string_view from) {
  std::string_view name;
  const auto open = from.find('('), close = from.rfind(')');
  if (const auto angle = from.find('<'); angle != std::string_view::npos) {
    name = from.substr(0, angle);
  } else if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
    name = from.substr(open + 1, close - open - 1);
  }
  name = text::trim(name, text::TrimSet::whitespaces);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  name = text::trim(name, text::TrimSet::whitespaces);
  if (!name.empty()) return std::string(name);
  std::string address(text::trim(from, text::TrimSet::whitespaces));
  std::erase_if(address, [](char c) { return c == '<' || c == '>'; });
  return address;
}

}  // namespace

void readHeaderBlock(std::vector<Para>& paras, DropCounters& dropped) {
  const auto& v = vocabulary();
  std::optional<std::string> sender, subject;
  int headers = 0;
  std::size_t block = 0;
  for (; block < paras.size(); ++block) {
    std::optional<std::string> paraSender, paraSubject;
    int paraHeaders = 0;
    bool allHeaders = true;
    // The subject while its lines go on: a long one is folded too.
    std::string* folded = nullptr;
    std::string_view rest = paras[block].text;
    while (allHeaders && !rest.empty()) {
      const auto end = rest.find('\n');
      const std::string_view raw = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      const std::string_view line = text::trim(raw);
      if (line.empty()) continue;
      // A long header folded onto lines that begin with a blank, its value going on.
      if (headers + paraHeaders > 0 && (raw.front() == ' ' || raw.front() == '\t')) {
        if (folded != nullptr) *folded += " " + std::string(line);
        continue;
      }
      const auto h = headerLine(line);
      if (!h) {
        allHeaders = false;
        break;
      }
      ++paraHeaders;
      if (!paraSender && v.mailSenderLabels.contains(h->label)) paraSender = senderName(h->value);
      folded = nullptr;
      if (!paraSubject && v.mailSubjectLabels.contains(h->label)) {
        paraSubject = std::string(h->value);
        folded = &*paraSubject;
      }
    }
    if (!allHeaders || paraHeaders == 0) break;
    headers += paraHeaders;
    if (!sender) sender = paraSender;
    if (!subject) subject = paraSubject;
  }
  // One line of the shape is a body's "Note: …"; a block that names no sender, a table of
  // something else.
  if (!sender || headers < 2) return;
  for (std::size_t k = 0; k < block; ++k) dropped.add("mail-header", paras[k].length, 1);
  paras.erase(paras.begin(), paras.begin() + std::ptrdiff_t(block));
  putFirst(paras, *sender, false);
  if (subject) putFirst(paras, *subject, true);
}

}  // namespace detail

std::optional<ReplyCut> replyCut(const std::vector<std::string>& paragraphs) {
  const auto& markers = vocabulary().replyMarkers;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const text::U16Text p(paragraphs[i]);
    std::optional<int32_t> earliest;
    for (const auto& re : markers) {
      if (const auto m = re.findFirst(p.str())) {
        if (!earliest || m->range().start < *earliest) earliest = m->range().start;
      }
    }
    if (earliest) return ReplyCut{int(i), int(p.map().graphemeAtUtf16(*earliest))};
  }
  return std::nullopt;
}

bool isBackMatter(std::string_view heading, bool browser) {
  static const Regex editLink(R"(\s*\[?edit\]?$)");
  static const Regex numbering(R"(^\d+(\.\d+)*\s+)");
  std::string h(text::trim(text::lowercase(heading)));
  h = editLink.replaceAll(h, "");
  h = numbering.replaceAll(h, "");
  const auto first = h.find_first_not_of(" :.");
  h = first == std::string::npos ? std::string() : h.substr(first, h.find_last_not_of(" :.") - first + 1);
  const auto& headings = vocabulary().backMatterHeadings;
  if (std::find(headings.begin(), headings.end(), text::nfc(h)) != headings.end()) return true;
  return browser && startsWith(h, "comments") && text::graphemeCount(h) < 17;
}

}  // namespace orvak::Cleaner
