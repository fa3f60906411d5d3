// The cleaner's fixed vocabularies: roles, classes, interface labels and the text shapes of page
// furniture. Built once on first use, read-only afterwards, shared by every clean on any thread.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/page/role.h"
#include "core/text/regex.h"

namespace orvak::Cleaner {

// Start offsets nearer the top than this read from the top instead.
inline constexpr int minSkipChars = 200;

struct Vocabulary {
  Vocabulary();

  std::unordered_set<Role> dropRoles;
  std::unordered_set<Subrole> dropSubroles;
  std::unordered_set<Role> containerRoles;
  // Exact, case-sensitive sets; keys that are lowercased before lookup are stored lowercase.
  std::vector<std::string> junkClassSubstrings;  // in reporting order
  std::unordered_set<std::string> sidebarClasses;
  std::unordered_set<std::string> priorityClasses;
  std::unordered_set<std::string> uiLabels;
  std::unordered_set<std::string> mailLabels;
  // The labels a mail client's header lines give the sender and the subject ("From:", "Subject:"),
  // lower-case, in the languages the clients are translated to most.
  std::unordered_set<std::string> mailSenderLabels;
  std::unordered_set<std::string> mailSubjectLabels;
  std::vector<std::string> mailHosts;
  // Plain substrings of a page address that mark a webmail page whose quoted replies are cut.
  std::vector<std::string> webmailMarkers;
  std::vector<std::string> backMatterHeadings;

  std::vector<text::Regex> timestampPatterns;  // case-insensitive
  text::Regex countPattern;
  text::Regex creditPattern;
  text::Regex bylinePattern;
  // The name of a cookie or consent notice (case-insensitive).
  text::Regex consentNoticePattern;
  // Lower-case fragments of the DOM id of such a notice.
  std::vector<std::string> consentIdFragments;
  std::vector<text::Regex> mailPatterns;   // case-insensitive
  std::vector<text::Regex> replyMarkers;   // case-insensitive, anchors at line boundaries
};

const Vocabulary& vocabulary();

}  // namespace orvak::Cleaner
