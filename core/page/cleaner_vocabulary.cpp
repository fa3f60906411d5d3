/*
 * Builds the single Vocabulary the cleaner reads: sets of roles and subroles, lowercase class
 * fragments and interface labels, mail header labels in several languages, webmail address
 * strings, back-matter headings, and the compiled patterns for counts, credits, bylines, consent
 * notices, timestamps, mail lines and reply markers. vocabulary() constructs it once as a
 * function-local static, whose initialisation C++ makes thread-safe, and hands out a const
 * reference on every call.
 */
#include <algorithm>
#include "core/page/cleaner_vocabulary.h"

namespace orvak::Cleaner {

using text::Regex;
using text::RegexFlags;

// countPattern takes a bare figure with an optional K, M or B, such as "1.2K" or "3,400".
// creditPattern, case-insensitive through (?i), finds a credit or photo label followed by a colon,
// or a wire-agency phrase, anywhere in the text. bylinePattern wants the whole text: "by", then up
// to seven capitalised names joined by spaces, "and" or "&", then an optional comma tail, so "By
// Staff Writer, Wire" matches.
Vocabulary::Vocabulary()
    : countPattern(R"(^[\d.,]+\s?[KkMmBb]?$)"),
      creditPattern(
          R"((?i)\b(credits?|photo|photograph|image|illustration)\s*:|getty images|\(ap photo|associated press\b|reuters/|afp via)"),
      bylinePattern(R"(^(?i:by)\s+\p{Lu}[\p{L}.'’-]+(\s+(\p{Lu}[\p{L}.'’-]+|and|&)){0,6}\s*(,.*)?$)"),
      consentNoticePattern(
          R"((?i)\b(consent|gdpr)\b)"
          R"(|\bcookies?\b.{0,40}\b(banner|notice|policy|settings|preferences|choices|bar|message|pop-?up|dialog)"
          R"(|layer|notification|overlay)\b)"
          R"(|\b(banner|notice|policy|settings|preferences|bar|message|pop-?up|dialog|layer|notification|overlay)\b)"
          R"(.{0,40}\bcookies?\b)") {
  Vocabulary& v = *this;
  // Roles of controls, bars, indicators, fields and images.
  v.dropRoles = {
      Role::button,        Role::menuButton,        Role::popUpButton, Role::checkBox,       Role::radioButton,
      Role::slider,        Role::incrementor,       Role::comboBox,    Role::textField,      Role::searchField,
      Role::toolbar,       Role::menuBar,           Role::menuBarItem, Role::menu,           Role::menuItem,
      Role::scrollBar,     Role::disclosureTriangle, Role::splitter,   Role::growArea,       Role::valueIndicator,
      Role::busyIndicator, Role::progressIndicator, Role::image,       Role::tabButton,      Role::secureTextField,
      Role::colorWell,     Role::dateField,         Role::timeField,
  };
  v.dropSubroles = {
      Subrole::landmarkNavigation, Subrole::landmarkBanner,    Subrole::landmarkContentInfo,
      Subrole::landmarkComplementary, Subrole::landmarkSearch, Subrole::applicationDialog,
      Subrole::applicationAlertDialog, Subrole::dialog,        Subrole::tabButton,
      Subrole::searchField,        Subrole::secureTextField,   Subrole::timeGroup,
      Subrole::statusBar,          Subrole::infoBar,
  };
  v.containerRoles = {Role::group,      Role::list,    Role::outline,   Role::scrollArea,
                      Role::table,      Role::browser, Role::splitGroup};
  // A vector, not a set, so the fragments keep the order the header calls reporting order;
  // sidebarClasses below is a set of whole names, which is where short names such as "ad" and
  // "nav" sit.
  v.junkClassSubstrings = {
      "advert",  "sponsor", "promo",   "teads",    "outbrain", "taboola",    "newsletter", "related",
      "most-read", "mostread", "recirc", "comments", "social", "share-",     "credit",     "tags",
      "paywall", "donat",   "cookie",  "consent",  "caption",  "byline",     "kicker",     "eyebrow",
      "dateline", "author-bio", "authorbio", "interlude",
  };
  v.sidebarClasses = {
      "sidebar", "nav",     "navigation", "menu",         "footer",        "header",   "advertisement", "ad", "ads",
      "popup",   "modal",   "overlay",    "social-media", "share",         "related-posts", "comments", "slug",
  };
  // Lowercase, to be compared with a notice's element id.
  v.consentIdFragments = {"cookie", "consent", "gdpr"};
  v.priorityClasses = {
      "main-content", "content", "post-content", "article-content", "entry-content",
      "kix-page",     "doc-content", "article-content__body", "reader-article-content",
  };
  // Whole labels stored lowercase, so a label lowercased before lookup hits whatever its case on
  // the page: "Show More" and "SHOW MORE" both find "show more".
  v.uiLabels = {
      "reply", "replies", "like", "likes", "share", "repost", "reposts", "retweet", "follow", "following",
      "more", "show more", "see more", "read more", "show less", "copy link", "skip to content",
      "skip to main content", "advertisement", "sponsored", "ad", "promoted", "subscribe", "sign in",
      "log in", "sign up", "menu", "close", "search", "home", "back", "next", "previous", "cancel",
      "accept", "accept all", "reject all", "cookie settings", "manage cookies", "translate post",
      "edited", "(edited)", "view", "view more", "load more", "show this thread", "post", "quote",
      "bookmark", "views", "new", "pinned", "open", "expand", "collapse", "thread", "more actions",
      "ai can make mistakes, so double-check responses", "ai can make mistakes. check important info.",
      "ai can make mistakes, so double-check it", "try without personalization",
      "ai responses may include mistakes.", "ai responses may include mistakes. learn more",
      "can make mistakes. check important info.", "show more ai answers", "ai overview", "ai mode", "copy",
      "good response", "bad response", "regenerate", "share this answer",
  };
  // Lowercase labels of a mail client's or newsletter's own controls and folders.
  v.mailLabels = {
      "external", "to me", "unsubscribe", "read in app", "view in app", "open in app", "view in browser",
      "view online", "view this email in your browser", "view this post on the web",
      "forwarded this email? subscribe here for more", "reply", "reply all", "forward", "show quoted text",
      "show trimmed content", "translate message", "summarize this email", "inbox", "important", "starred",
      "draft", "drafts", "sent", "spam", "promotions", "updates", "social", "forums", "like", "comment",
      "restack", "share", "listen", "upgrade to paid", "get the app",
  };
  // Example: a header label "Von" lowercased to "von" is a sender label; "Betreff" becomes
  // "betreff", a subject label.
  v.mailSenderLabels = {"from", "von", "de", "da", "van", "fra", "från", "od", "от"};
  v.mailSubjectLabels = {"subject", "betreff", "objet", "sujet", "asunto", "oggetto", "assunto",
                         "onderwerp", "emne", "ämne", "temat", "тема"};
  // One consumer webmail of one provider; the consumer and two business webmail hosts of another.
  v.mailHosts = {"mail.google.com", "outlook.live.com", "outlook.office.com", "outlook.office365.com"};
  // The last marker is the prefix both business hosts above share.
  v.webmailMarkers = {"mail.google.com", "outlook.live.com", "outlook.office"};
  // Lowercase heading texts of reference and notes sections.
  v.backMatterHeadings = {
      "references", "see also", "external links", "further reading", "citations", "bibliography",
      "footnotes", "works cited", "notes and references", "explanatory notes", "references and notes",
      "literature cited",
  };

  // Timestamp and mail patterns are case-insensitive; reply markers also take multiline, so ^ and
  // $ match at every line inside a paragraph's text.
  const auto ci = RegexFlags::caseInsensitive;
  const auto lines = RegexFlags::caseInsensitive | RegexFlags::multiline;
  // Each pattern must match the whole text: a clock time with optional am/pm and zone ("9:05 PM
  // ET"), today or yesterday, a relative age ("3h", "5 minutes ago"), a month-name date, a numeric
  // date, or a weekday name with an optional time.
  for (const char* p : {
           R"(^\d{1,2}:\d{2}(:\d{2})?\s?([AaPp]\.?\s?[Mm]\.?)?(\s?(ET|PT|CT|MT|EST|EDT|PST|PDT|CST|CDT|GMT|UTC|BST))?$)",
           R"(^(today|yesterday)(\s+at\s+.*)?$)",
           R"(^\d+\s?(s|m|h|d|w|mo|y|sec|secs|min|mins|hr|hrs|minutes?|hours?|days?|weeks?|months?|years?)(\s+ago)?$)",
           R"(^(jan|feb|mar|apr|may|jun|jul|aug|sep|sept|oct|nov|dec)[a-z]*\.?\s+\d{1,2}(,?\s+\d{4})?(\s*(at|,)?\s*\d{1,2}:\d{2}\s?([ap]m)?)?$)",
           R"(^\d{1,2}[/.-]\d{1,2}[/.-]\d{2,4}(,?\s+\d{1,2}:\d{2}\s?([ap]m)?)?$)",
           R"(^(mon|tue|wed|thu|fri|sat|sun)[a-z]*,?(\s+\d{1,2}:\d{2}\s?([ap]m)?)?$)",
       }) {
    v.timestampPatterns.emplace_back(p, ci);
  }
  // Whole-text matches: a "to me" recipient line, a short text ending in an age in parentheses
  // ("(2 hours ago)"), a name followed by an address with an optional trailing word, or a bare
  // address.
  for (const char* p : {
           R"(^to (me|.{1,40}, me|me, .{1,40}|me and \d+ others?)$)",
           R"(^.{0,48}\((\d+\s+(minutes?|hours?|days?|weeks?|months?)|an? (minute|hour|day|week|month))\s+ago\)$)",
           R"(^\S.{0,60}\s<?[^\s@<>]+@[^\s@<>]+\.[a-z]{2,}>?(\s+\S+)?$)",
           R"(^<?[^\s@<>]+@[^\s@<>]+\.[a-z]{2,}>?$)",
       }) {
    v.mailPatterns.emplace_back(p, ci);
  }
  // Markers of quoted or trailing mail text: "On … wrote:" attributions in English, plus French,
  // German and Spanish forms; an "Original Message" rule; a "From:" line followed on the next line
  // by "Sent:" or "Date:"; the "--" signature line; mobile-client signatures. The first and last
  // may start mid-line after whitespace through the lookbehind, and [^\n]{4,200}? keeps the first
  // on one line.
  for (const char* p : {
           R"((?:^|(?<=\s))On (?:(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun)[a-z]*,?|\d{1,2}[/ .-]|(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]* \d)[^\n]{4,200}?wrote:)",
           R"(^Le .{4,200}a écrit\s?:\s*$)",
           R"(^Am .{4,200}schrieb.{0,60}:\s*$)",
           R"(^El .{4,200}escribió:\s*$)",
           R"(^-{2,}\s*Original Message\s*-{2,})",
           R"(^From: .+\n(Sent|Date): )",
           R"(^--\s?$)",
           R"((?:^|(?<=\s))(Sent from my (iPhone|iPad|Android|phone|mobile device)|Get Outlook for (iOS|Android))\b)",
       }) {
    v.replyMarkers.emplace_back(p, lines);
  }
}

const Vocabulary& vocabulary() {
  static const Vocabulary v;
  return v;
}

}  // namespace orvak::Cleaner
