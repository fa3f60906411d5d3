// Keys heard by X and by the accessibility service at once are counted once: counted twice, one
// tap of the trigger key would read as a double tap.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/key_stream.h"

namespace orvak::platform {
namespace {

using Source = KeyStream::Source;
// X and A name the two watches, so each report in the tables below reads as source, key, pressed,
// time.
constexpr auto X = Source::x11;
constexpr auto A = Source::accessibility;
// These local names only shorten the tables; in the expected strings Left Control shows as 37 and
// the letter A as 38, beside Left Shift 50, Right Shift 62 and Right Control 105.
constexpr std::uint16_t kLeftCtrl = kLeftControl;
constexpr std::uint16_t kLetterA = kA;

// One report from either watch, as fed to KeyStream::hear; deliveredFrom passes `at` as both time
// arguments, and `with` and `stamp` stay empty unless a row sets them, so the plain rows are told
// apart by arrival alone.
struct Heard {
  Source source;
  std::uint16_t key;
  bool down;
  double at;  // arrival, seconds
  std::optional<Modifiers> with = std::nullopt;  // the modifiers the toolkit says were held
  std::optional<std::uint32_t> stamp = std::nullopt;  // the window system's stamp, milliseconds
};

// What the stream delivers, as "+62" (went down), "-62" (came up), "k38" (another key down).
// `keyboard`: what X says the keyboard holds (none: X cannot tell); `held`: the modifiers down as
// the watch started.
// With `withFlags`, each event also shows the modifiers held after it: "+62 shift,control".
std::vector<std::string> deliveredFrom(const std::vector<Heard>& heard,
                                       std::optional<std::set<std::uint16_t>> keyboard = std::nullopt,
                                       std::set<std::uint16_t> held = {}, bool withFlags = false) {
  // A fresh stream for each call, so no twin, held modifier or keyboard answer carries over from
  // one table row to the next.
  KeyStream stream;
  // The second argument is caps lock, as the last test names it; it is off here, so caps lock
  // never shows in these lines.
  stream.reset(std::move(held), false);
  // The lambda keeps its own copy of `keyboard` and gives it at every query: an empty optional
  // stands for X being unable to tell what is held, an empty set for X showing nothing down.
  stream.setKeyboard([keyboard] { return keyboard; });
  std::vector<std::string> out;
  for (const auto& h : heard) {
    // One report may give no events (a twin already told, or the release of a key already up), one
    // event, or several, where the stream first releases a modifier it finds no longer held.
    const auto events = stream.hear(h.source, h.key, h.down, h.at, h.at, h.with, h.stamp);
    // The key's own event; before it come only releases of modifiers found up, after it only its own
    // release where the tap was already over.
    std::size_t ownAt = events.size() - 1;
    // For a modifier key the own event is the first one with that key code whose flags hold the
    // modifier exactly when the report is a press: pressing Right Shift again after an unheard
    // release gives 62 without shift, then 62 with it, and the search stops on the second.
    // Ordinary keys keep the last event.
    if (const auto kind = modifierOfKey(h.key)) {
      for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].keyCode == h.key && events[i].flags.has(*kind) == h.down) {
          ownAt = i;
          break;
        }
      }
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
      const KeyEvent& k = events[i];
      // The key code is checked too, so an event of another key at the report's index is never
      // written as its own.
      const bool own = i == ownAt && k.keyCode == h.key;
      // In the tables only ordinary keys come as keyDown, written with "k", and an ordinary key's
      // release gives no line at all, as in the typing row. Every other event is a modifier, and
      // only the own event of a press reads "+", so a release the stream adds reads "-".
      std::string line = k.kind == KeyEvent::Kind::keyDown ? "k" + std::to_string(k.keyCode)
                                                            : (own && h.down ? "+" : "-") + std::to_string(k.keyCode);
      // With flags, the modifiers held after the event are joined by commas in the order names()
      // gives them, such as "shift,control", and "-" stands for none held.
      if (withFlags) {
        std::string names;
        for (const auto& n : k.flags.names()) names += (names.empty() ? "" : ",") + n;
        line += " " + (names.empty() ? std::string("-") : names);
      }
      out.push_back(line);
    }
  }
  // Lines come in the order the reports were heard, and the events of one report in the order hear
  // returned them.
  return out;
}

// One arrival-only row: the reports as heard and the lines the stream should give for them, one
// line per event.
struct StreamCase {
  const char* what;
  std::vector<Heard> heard;
  std::vector<std::string> delivered;
};

// Twins are paired by arrival alone here: the other watch's report of the same key and direction a
// few milliseconds later is dropped, as is one 70 ms later where X's release came between, while
// one a second later is a new press. A press never pairs with a release, nor one key with another.
TEST(KeyStream, EachKeyIsCountedOnceWhicheverWatchHearsItFirst) {
  const StreamCase cases[] = {
      {"an X11 window in front of a Wayland session: X and the toolkit both tell of a double tap",
       {{X, kRightShift, true, 0.000}, {A, kRightShift, true, 0.004}, {X, kRightShift, false, 0.080},
        {A, kRightShift, false, 0.083}, {X, kRightShift, true, 0.200}, {A, kRightShift, true, 0.206},
        {X, kRightShift, false, 0.280}, {A, kRightShift, false, 0.290}},
       {"+62", "-62", "+62", "-62"}},
      {"the accessibility service first, X a little later",
       {{A, kRightShift, true, 0.000}, {X, kRightShift, true, 0.010}, {A, kRightShift, false, 0.080},
        {X, kRightShift, false, 0.090}},
       {"+62", "-62"}},
      {"one tap whose twins lag past a release: still one tap, not two",
       {{X, kRightShift, true, 0.000}, {X, kRightShift, false, 0.060}, {A, kRightShift, true, 0.070},
        {A, kRightShift, false, 0.120}},
       {"+62", "-62"}},
      {"a Wayland window in front: only the toolkit tells, and a double tap stays a double tap",
       {{A, kRightShift, true, 0.000}, {A, kRightShift, false, 0.080}, {A, kRightShift, true, 0.200},
        {A, kRightShift, false, 0.280}},
       {"+62", "-62", "+62", "-62"}},
      {"a GTK 4 window in front of X: X alone tells, nothing waits for a twin",
       {{X, kRightShift, true, 0.000}, {X, kRightShift, false, 0.080}, {X, kRightShift, true, 0.200},
        {X, kRightShift, false, 0.280}},
       {"+62", "-62", "+62", "-62"}},
      {"the same key from the other watch long after is a new press, not a twin",
       {{X, kRightShift, true, 0.000}, {X, kRightShift, false, 0.080}, {A, kRightShift, true, 1.000},
        {A, kRightShift, false, 1.080}},
       {"+62", "-62", "+62", "-62"}},
      {"typing while the key is held: the typed key is told once, and a twin never crosses keys",
       {{X, kRightShift, true, 0.000}, {A, kRightShift, true, 0.002}, {A, kLetterA, true, 0.050},
        {X, kLetterA, true, 0.052}, {X, kLetterA, false, 0.090}, {A, kLetterA, false, 0.091},
        {X, kRightShift, false, 0.120}, {A, kRightShift, false, 0.121}},
       {"+62", "k38", "-62"}},
      {"a press and a release of one key are no twins of each other",
       {{X, kLeftCtrl, true, 0.000}, {A, kLeftCtrl, false, 0.030}},
       {"+37", "-37"}},
  };
  // deliveredFrom builds a new stream for each row, so rows never share state.
  for (const auto& c : cases) EXPECT_EQ(deliveredFrom(c.heard), c.delivered) << c.what;
}

// A report as the key watches logged it on a real desktop: the window system's stamp and the
// moment the watch heard it, both in milliseconds on the same clock.
struct Stamped {
  Source source;
  std::uint16_t key;
  bool down;
  // Unsigned 32-bit, as the window system gives it, so a row can cross the point where the
  // millisecond count wraps back to zero.
  std::uint32_t stamp;
  // Arrival in milliseconds; it is turned into seconds when the row is replayed.
  double heardMs;
};

// Replays stamped reports through the arrival-based helper: arrival goes from milliseconds to
// seconds, no toolkit modifiers are given, X cannot tell the keyboard and nothing is held at the
// start, so stamps and arrival are all the stream has to go by.
std::vector<std::string> deliveredFrom(const std::vector<Stamped>& reports) {
  std::vector<Heard> heard;
  for (const auto& r : reports) heard.push_back({r.source, r.key, r.down, r.heardMs / 1000, std::nullopt, r.stamp});
  return deliveredFrom(heard);
}

// One recorded or built row: reports with their stamps, and the lines expected from them.
struct StampedCase {
  const char* what;
  std::vector<Stamped> reports;
  std::vector<std::string> delivered;
};

// Where the toolkit has told a press alone (a Wayland window or the shell in front, X deaf) and X
// then tells the next press of that key within the twin window, arrival would take X's report for
// the twin of the toolkit's finished one. The stamps tell the two apart: equal for a key of an X11
// window, X's a few milliseconds later where XWayland hears a Wayland window's key.
TEST(KeyStream, StampsTellATwinFromTheNextPressOfTheKey) {
  // Worked rows: in the loaded KWin row X's stamps 112 and 113 follow the toolkit's 100 and 101
  // and the four reports give one tap, while in the row told toolkit first, X's 208 after the
  // toolkit's tap at 180 is a second tap. Stamps of 9000100 against X's 100 are on another clock,
  // and arrival decides. In the last row the toolkit's 0xFFFFFFF0 and X's 9 are 25 ms apart once
  // the count wraps, X's press is the next tap, and Control, whose release never came, ends the
  // list at "+37".
  const StampedCase cases[] = {
      {"GNOME Shell 48, recorded: Left Shift taps the toolkit told alone, then an X11 editor in front; "
       "X's Left Shift is told before the toolkit's, and the Right Shift double tap follows it",
       {{A, kLeftShift, true, 734, 754.415},    {A, kLeftShift, false, 734, 757.284},
        {A, kLeftShift, true, 758, 776.130},    {A, kLeftShift, false, 759, 776.677},
        {X, kLeftShift, true, 783, 784.341},    {A, kLeftShift, true, 783, 785.915},
        {X, kLeftShift, false, 848, 848.649},   {X, kRightShift, true, 851, 853.422},
        {X, kRightShift, false, 853, 853.458},  {A, kLeftShift, false, 848, 856.514},
        {A, kRightShift, true, 851, 860.693},   {A, kRightShift, false, 853, 864.122},
        {X, kRightShift, true, 883, 883.884},   {X, kRightShift, false, 884, 884.222},
        {X, kLeftCtrl, true, 884, 884.281},     {A, kRightShift, true, 883, 884.413},
        {X, kLeftCtrl, false, 884, 884.602},    {A, kRightShift, false, 884, 885.009},
        {A, kLeftCtrl, true, 884, 888.274},     {A, kLeftCtrl, false, 884, 888.755}},
       {"+50", "-50", "+50", "-50", "+50", "-50", "+62", "-62", "+62", "-62", "+37", "-37"}},
      {"the same with the taps going on, X's release told before the toolkit's press: each of X's "
       "reports is counted as it comes, none waits for the toolkit's",
       {{A, kLeftShift, true, 758, 776.130},    {A, kLeftShift, false, 759, 776.677},
        {X, kLeftShift, true, 783, 784.341},    {X, kLeftShift, false, 784, 784.500},
        {A, kLeftShift, true, 783, 785.915},    {A, kLeftShift, false, 784, 786.200},
        {X, kLeftShift, true, 805, 806.000},    {X, kLeftShift, false, 806, 806.100},
        {X, kRightShift, true, 808, 808.200},   {X, kRightShift, false, 809, 808.300},
        {A, kLeftShift, true, 805, 810.000},    {A, kLeftShift, false, 806, 810.500},
        {A, kRightShift, true, 808, 812.000},   {A, kRightShift, false, 809, 812.500}},
       {"+50", "-50", "+50", "-50", "+50", "-50", "+62", "-62"}},
      {"GNOME Shell 48, recorded (some of the toolkit's taps left out): the toolkit's reports of a tap "
       "come late, 301 ms of stamps before X's release of the next but within the twin window by arrival",
       {{A, kLeftShift, true, 557, 559.781},   {A, kLeftShift, false, 557, 560.326},
        {A, kLeftShift, true, 578, 578.868},   {A, kLeftShift, false, 579, 594.015},
        {A, kLeftShift, true, 727, 734.767},   {A, kLeftShift, false, 727, 735.913},
        {X, kLeftShift, true, 855, 859.086},   {X, kLeftShift, false, 858, 859.136},
        {X, kRightShift, true, 858, 859.138},  {X, kRightShift, false, 858, 859.147},
        {X, kRightShift, true, 858, 859.150},  {X, kRightShift, false, 858, 859.154},
        {X, kLeftCtrl, true, 858, 859.157},    {X, kLeftCtrl, false, 858, 859.159},
        {A, kLeftShift, true, 855, 860.090},   {A, kLeftShift, false, 858, 861.155},
        {A, kRightShift, true, 858, 861.359},  {A, kRightShift, false, 858, 861.535},
        {A, kRightShift, true, 858, 861.696},  {A, kRightShift, false, 858, 861.861},
        {A, kLeftCtrl, true, 858, 862.018},    {A, kLeftCtrl, false, 858, 862.179}},
       {"+50", "-50", "+50", "-50", "+50", "-50", "+50", "-50", "+62", "-62", "+62", "-62", "+37", "-37"}},
      {"GNOME Shell 48 under the sanitizers, recorded: the tap that brings the X11 window to the front "
       "goes down before X has the keyboard, so X tells only its release, before the toolkit tells the "
       "press; the key is not left held through the double tap",
       {{A, kLeftShift, true, 513, 516.382},   {A, kLeftShift, false, 513, 517.123},
        {X, kLeftShift, false, 545, 545.734},  {A, kLeftShift, true, 542, 546.177},
        {A, kLeftShift, false, 545, 546.297},  {X, kRightShift, true, 555, 555.388},
        {A, kRightShift, true, 555, 556.621},  {A, kRightShift, false, 556, 557.195},
        {X, kRightShift, false, 556, 560.077}, {X, kRightShift, true, 602, 602.765},
        {X, kRightShift, false, 602, 602.826}, {A, kRightShift, true, 602, 603.405},
        {A, kRightShift, false, 602, 604.411}, {X, kLeftCtrl, true, 610, 610.898},
        {A, kLeftCtrl, true, 610, 611.142},    {X, kLeftCtrl, false, 611, 611.384},
        {A, kLeftCtrl, false, 611, 611.609}},
       {"+50", "-50", "+50", "-50", "+62", "-62", "+62", "-62", "+37", "-37"}},
      {"a press one watch tells after its own release of the key, in the same millisecond, is held",
       {{X, kLeftShift, false, 100, 100.0}, {X, kLeftShift, true, 100, 100.5}, {X, kRightShift, true, 101, 101.0}},
       {"+50", "+62"}},
      {"KWin 6, recorded: a Wayland window in front, XWayland hears the modifiers too and stamps them "
       "up to 4 ms after KWin; the toolkit tells the first press first, and its second press carries the "
       "very stamp X gave the first",
       {{A, kRightShift, true, 591, 592.386},  {X, kRightShift, true, 594, 594.913},
        {X, kRightShift, false, 595, 595.217}, {X, kRightShift, true, 595, 595.258},
        {X, kRightShift, false, 595, 595.274}, {X, kLeftCtrl, true, 595, 595.289},
        {X, kLeftCtrl, false, 595, 595.308},   {A, kRightShift, false, 591, 597.274},
        {A, kRightShift, true, 594, 600.207},  {A, kRightShift, false, 595, 600.733},
        {A, kLeftCtrl, true, 595, 601.098},    {A, kLeftCtrl, false, 595, 601.442}},
       {"+62", "-62", "+62", "-62", "+37", "-37"}},
      {"KWin 6 on a loaded machine: XWayland stamps the keys 12 ms after KWin, and the toolkit tells a "
       "whole tap before X tells its press",
       {{A, kRightShift, true, 100, 101.0},
        {A, kRightShift, false, 101, 102.0},
        {X, kRightShift, true, 112, 113.0},
        {X, kRightShift, false, 113, 114.0}},
       {"+62", "-62"}},
      {"X's stamp well before the toolkit's is another press: X alone heard a tap (a GTK 4 window), then "
       "the toolkit tells the next tap and a Control press before X tells them",
       {{X, kRightShift, true, 100, 100.5},
        {X, kRightShift, false, 101, 101.5},
        {A, kRightShift, true, 130, 131.0},
        {A, kRightShift, false, 131, 132.0},
        {A, kLeftCtrl, true, 140, 141.0},
        {X, kRightShift, true, 131, 142.0},
        {X, kRightShift, false, 132, 142.5},
        {X, kLeftCtrl, true, 141, 143.0}},
       {"+62", "-62", "+62", "-62", "+37"}},
      {"KWin 6, Firefox just brought to the front: X tells a double tap and a Control tap as they come, "
       "the toolkit passes all of them on 0.4 to 1.6 s late, together; the stamps pair each with X's",
       {{X, kRightShift, true, 1004, 1004.5},  {X, kRightShift, false, 1084, 1084.5},
        {X, kRightShift, true, 1204, 1204.5},  {X, kRightShift, false, 1284, 1284.5},
        {X, kLeftCtrl, true, 1404, 1404.5},    {X, kLeftCtrl, false, 1484, 1484.5},
        {A, kRightShift, true, 1000, 1690.0},  {A, kRightShift, false, 1080, 1690.2},
        {A, kRightShift, true, 1200, 1690.4},  {A, kRightShift, false, 1280, 2680.0},
        {A, kLeftCtrl, true, 1400, 2680.1},    {A, kLeftCtrl, false, 1480, 2680.2}},
       {"+62", "-62", "+62", "-62", "+37", "-37"}},
      {"KWin 6 on a loaded machine, recorded: Firefox just brought to the front, XWayland stamps a double "
       "tap 2 to 28 ms after KWin and tells it first, the toolkit passes it on a quarter of a second later",
       {{X, kRightShift, true, 182, 188.344},  {X, kRightShift, false, 208, 208.854},
        {X, kRightShift, true, 208, 208.947},  {X, kRightShift, false, 208, 208.960},
        {A, kRightShift, true, 180, 404.104},  {A, kRightShift, false, 180, 425.536},
        {A, kRightShift, true, 180, 440.978},  {A, kRightShift, false, 180, 442.505}},
       {"+62", "-62", "+62", "-62"}},
      {"KWin 6 at load 40, recorded: Firefox back in front after an X11 editor; X hears its Left Shift "
       "taps and its double tap too, but XWayland stamps the double tap 186 ms after KWin and tells it "
       "after Firefox; the editor, still holding X's focus, passes each key on once more with X's stamp",
       {{X, kLeftShift, true, 592, 592.886},   {X, kLeftShift, false, 592, 593.025},
        {A, kLeftShift, true, 578, 595.829},   {A, kLeftShift, false, 578, 598.131},
        {X, kLeftShift, true, 662, 662.815},   {X, kLeftShift, false, 688, 688.773},
        {A, kLeftShift, true, 662, 717.474},   {A, kLeftShift, false, 688, 718.630},
        {A, kRightShift, true, 728, 778.793},  {A, kRightShift, false, 728, 840.378},
        {A, kRightShift, true, 728, 916.449},  {A, kRightShift, false, 728, 924.371},
        {X, kRightShift, true, 914, 932.693},  {X, kRightShift, false, 920, 932.765},
        {X, kRightShift, true, 921, 932.775},  {X, kRightShift, false, 921, 932.783},
        {A, kRightShift, true, 914, 1020.542}, {A, kRightShift, false, 920, 1048.154},
        {A, kRightShift, true, 921, 1058.641}, {A, kRightShift, false, 921, 1060.950}},
       {"+50", "-50", "+50", "-50", "+62", "-62", "+62", "-62"}},
      {"the same with X first and the editor passing the keys on before Firefox does",
       {{X, kLeftShift, true, 592, 592.886},   {A, kLeftShift, true, 578, 595.829},
        {X, kRightShift, true, 914, 932.693},  {X, kRightShift, false, 920, 932.765},
        {X, kRightShift, true, 921, 932.775},  {X, kRightShift, false, 921, 932.783},
        {A, kRightShift, true, 914, 940.542},  {A, kRightShift, false, 920, 948.154},
        {A, kRightShift, true, 921, 958.641},  {A, kRightShift, false, 921, 960.950},
        {A, kRightShift, true, 728, 978.793},  {A, kRightShift, false, 728, 990.378},
        {A, kRightShift, true, 728, 996.449},  {A, kRightShift, false, 728, 1024.371}},
       {"+50", "+62", "-62", "+62", "-62"}},
      {"X heard the toolkit's keys once, then none for longer than a late report may take (a Wayland "
       "window in front on GNOME): X's press 28 ms of stamps after a tap the toolkit told alone is the next",
       {{X, kRightShift, true, 104, 104.5},     {A, kRightShift, true, 100, 105.0},
        {X, kRightShift, false, 184, 184.5},    {A, kRightShift, false, 180, 185.0},
        {A, kRightShift, true, 6000, 6000.5},   {A, kRightShift, false, 6080, 6080.5},
        {A, kRightShift, true, 12000, 12000.5}, {A, kRightShift, false, 12080, 12080.5},
        {X, kRightShift, true, 12108, 12109.0}, {X, kRightShift, false, 12160, 12160.5}},
       {"+62", "-62", "+62", "-62", "+62", "-62", "+62", "-62"}},
      {"the same told the other way round, the toolkit first: X's report 28 ms of stamps later is the next "
       "press, as where the toolkit told a tap X never heard",
       {{A, kRightShift, true, 180, 181.0},    {A, kRightShift, false, 180, 182.0},
        {X, kRightShift, true, 208, 209.0},    {X, kRightShift, false, 208, 209.5}},
       {"+62", "-62", "+62", "-62"}},
      {"... but a late report X's stamps do not pair is a press of its own: X heard a double tap, the "
       "toolkit a third tap X did not hear",
       {{X, kRightShift, true, 1004, 1004.5},  {X, kRightShift, false, 1084, 1084.5},
        {X, kRightShift, true, 1204, 1204.5},  {X, kRightShift, false, 1284, 1284.5},
        {A, kRightShift, true, 1000, 1690.0},  {A, kRightShift, false, 1080, 1690.2},
        {A, kRightShift, true, 1200, 1690.4},  {A, kRightShift, false, 1280, 1690.6},
        {A, kRightShift, true, 1500, 1690.8},  {A, kRightShift, false, 1580, 1691.0}},
       {"+62", "-62", "+62", "-62", "+62", "-62"}},
      {"a toolkit stamping on a clock of its own: arrival decides, as without stamps",
       {{X, kRightShift, true, 100, 100.5},
        {A, kRightShift, true, 9'000'100, 104.0},
        {X, kRightShift, false, 180, 180.5},
        {A, kRightShift, false, 9'000'180, 184.0}},
       {"+62", "-62"}},
      {"a tap the toolkit told alone and X's next press, across the wrap of the 32-bit millisecond clock",
       {{A, kRightShift, true, 0xFFFF'FFF0u, 100.0},
        {A, kRightShift, false, 0xFFFF'FFF1u, 101.0},
        {X, kRightShift, true, 9, 126.0},
        {A, kRightShift, true, 9, 127.0},
        {X, kRightShift, false, 70, 170.0},
        {X, kLeftCtrl, true, 75, 176.0},
        {A, kRightShift, false, 70, 180.0},
        {A, kLeftCtrl, true, 75, 181.0}},
       {"+62", "-62", "+62", "-62", "+37"}},
  };
  // Every row starts from a new stream, so one recorded session's stamps never meet another row's.
  for (const auto& c : cases) EXPECT_EQ(deliveredFrom(c.reports), c.delivered) << c.what;
}

// A row where a modifier's release may go unheard: `heldAtStart` seeds the held modifiers at
// reset, and `keyboard` is what the X query returns all through the row.
struct LostCase {
  const char* what;
  std::vector<Heard> heard;
  std::optional<std::set<std::uint16_t>> keyboard;  // what X says is down; none: it cannot tell
  std::vector<std::string> delivered;
  // Empty by default: nothing is held as the watch starts.
  std::set<std::uint16_t> heldAtStart = {};
};

// A release that never came (Ctrl+Q closed the window that had the key) is found from the next
// key's news: from then on the modifier is not held, and the double tap after it is a double tap
// again. Only the key itself, pressed again, is told as up first.
TEST(KeyStream, AModifierWhoseReleaseWentUnheardIsReleasedWhenTheKeyboardShowsItUp) {
  // `none` on a report is the toolkit saying no modifier was held, while leaving `with` out says
  // nothing, so Control stays held in the rows where X cannot tell either.
  const Modifiers none{};
  // The toolkit gives the modifiers held before the key it reports: Control's own press comes with
  // `none`, the letter after it with `control`, and a Shift release with `shift`.
  const Modifiers control{Modifiers::control};
  const LostCase cases[] = {
      {"Ctrl+Q closed a Wayland window; the next window's keys come with Control up",
       {{A, kLeftCtrl, true, 0.0, none}, {A, kLetterA, true, 0.1, control}, {A, kRightShift, true, 2.0, none},
        {A, kRightShift, false, 2.1, Modifiers{Modifiers::shift}}},
       std::nullopt,
       {"+37 control", "k38 control", "+62 shift", "-62 -"}},
      {"Control truly held while Shift is pressed stays held",
       {{A, kLeftCtrl, true, 0.0, none}, {A, kRightShift, true, 2.0, control}},
       std::nullopt,
       {"+37 control", "+62 shift,control"}},
      {"a key typed just before Control, told late, says nothing of a Control just pressed",
       {{X, kLeftCtrl, true, 0.0}, {A, kLetterA, true, 0.2, none}},
       std::nullopt,
       {"+37 control", "k38 control"}},
      {"the other Control key pressed with Control up leaves only itself held",
       {{A, kLeftCtrl, true, 0.0, none}, {A, kRightControl, true, 1.0, none}, {A, kRightControl, false, 1.1, control}},
       std::nullopt,
       {"+37 control", "+105 control", "-105 -"}},
      {"a Control key's own release counts Control held: the other one stays",
       {{A, kLeftCtrl, true, 0.0, none}, {A, kRightControl, true, 0.1, control},
        {A, kRightControl, false, 1.0, control}, {A, kLetterA, true, 1.1, control}},
       std::nullopt,
       {"+37 control", "+105 control", "-105 control", "k38 control"}},
      {"the trigger pressed again after its release went unheard: a release, then the press",
       {{A, kRightShift, true, 0.0, none}, {A, kRightShift, true, 5.0, none}, {A, kRightShift, false, 5.1, none}},
       std::nullopt,
       {"+62 shift", "-62 -", "+62 shift", "-62 -"}},
      {"X holds the keyboard (an X11 window in front) and shows Control up",
       {{X, kLeftCtrl, true, 0.0}, {X, kRightShift, true, 2.0}},
       std::set<std::uint16_t>{},
       {"+37 control", "+62 shift"}},
      {"X shows Control still down: held",
       {{X, kLeftCtrl, true, 0.0}, {X, kRightShift, true, 2.0}},
       std::set<std::uint16_t>{kLeftCtrl},
       {"+37 control", "+62 shift,control"}},
      {"X cannot tell (a Wayland window in front) and the key came without a toolkit's word: held",
       {{X, kLeftCtrl, true, 0.0}, {X, kRightShift, true, 2.0}},
       std::nullopt,
       {"+37 control", "+62 shift,control"}},
      {"a modifier held as the watch started is checked at the first key",
       {{X, kLetterA, true, 0.0}},
       std::set<std::uint16_t>{},
       {"k38 -"},
       {kLeftCtrl}},
  };
  // Flags are shown because a lost release changes only what later lines say is held, as in "k38
  // -" for a letter typed after a Control held at the start that X shows up.
  for (const auto& c : cases) {
    EXPECT_EQ(deliveredFrom(c.heard, c.keyboard, c.heldAtStart, /*withFlags=*/true), c.delivered) << c.what;
  }
}

// Drives one stream directly, with caps lock on from reset, to check that the modifiers each event
// carries follow the keys counted once, and that caps lock stays in every event's flags.
TEST(KeyStream, ModifiersHeldFollowTheKeysCountedOnce) {
  KeyStream stream;
  stream.reset({}, /*capsLock=*/true);
  // Both watches report the Control press, differing only in source and a final time 2 ms later,
  // so Control is held once.
  stream.hear(X, kLeftCtrl, true, 0.0, 0.0);
  stream.hear(A, kLeftCtrl, true, 0.0, 0.002);  // its twin
  const auto shift = stream.hear(X, kRightShift, true, 0.1, 0.1);
  // A single event for the Shift press: Control is still held, so no release is added before it.
  ASSERT_EQ(shift.size(), 1u);
  // Flags after the press: Control from the earlier key, Shift from this one, caps lock from
  // reset.
  EXPECT_EQ(shift[0].flags, (Modifiers{Modifiers::control, Modifiers::shift, Modifiers::capsLock}));
  // X's release lets Control go.
  stream.hear(X, kLeftCtrl, false, 0.2, 0.2);
  // The twin of the release finds Control already up: nothing more is told.
  EXPECT_TRUE(stream.hear(A, kLeftCtrl, false, 0.2, 0.21).empty());
  // The release's flags are those after it, so Shift has left them, and Control, released at 0.2,
  // is gone too; only caps lock remains.
  const auto up = stream.hear(X, kRightShift, false, 0.3, 0.3);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].flags, Modifiers{Modifiers::capsLock});
}

}  // namespace
}  // namespace orvak::platform
