// The desktop's font size as Orvak reads it: the X settings' bytes another program wrote, a font
// name's size, and the text scale it gives.
#include "app/views/desktop_font.h"
#include "app/views/look/text_styles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvak::views {
namespace {

// An _XSETTINGS_SETTINGS property as a settings daemon writes it, in either byte order.
class Settings {
 public:
  explicit Settings(bool msbFirst) : msb_(msbFirst) {}
  Settings& integer(const std::string& name, std::uint32_t value) {
    head(0, name);
    card(value, 4);
    ++count_;
    return *this;
  }
  Settings& text(const std::string& name, const std::string& value) {
    head(1, name);
    card(std::uint32_t(value.size()), 4);
    body_ += value + std::string(pad(value.size()), '\0');
    ++count_;
    return *this;
  }
  Settings& colour(const std::string& name) {
    head(2, name);
    body_ += std::string(8, '\x7f');
    ++count_;
    return *this;
  }
  Settings& rawType(std::uint8_t type, const std::string& name) {
    head(type, name);
    ++count_;
    return *this;
  }
  std::string bytes() const {
    std::string out(1, msb_ ? '\1' : '\0');
    out += std::string(3, '\0');
    Settings h(msb_);
    h.card(7, 4);
    h.card(count_, 4);
    return out + h.body_ + body_;
  }

 private:
  static std::size_t pad(std::size_t n) { return (4 - n % 4) % 4; }
  void card(std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) {
      const int shift = 8 * (msb_ ? width - 1 - i : i);
      body_ += char((v >> shift) & 0xFF);
    }
  }
  void head(std::uint8_t type, const std::string& name) {
    body_ += char(type);
    body_ += '\0';
    card(std::uint32_t(name.size()), 2);
    body_ += name + std::string(pad(name.size()), '\0');
    card(3, 4);  // last change serial
  }
  bool msb_;
  std::uint32_t count_ = 0;
  std::string body_;
};

TEST(DesktopFont, TheFontNameIsFoundAmongTheOtherSettingsInEitherByteOrder) {
  for (const bool msb : {false, true}) {
    SCOPED_TRACE(msb ? "MSB first" : "LSB first");
    const std::string blob = Settings(msb)
                                 .integer("Xft/DPI", 98304)
                                 .colour("Gtk/Color")
                                 .text("Net/ThemeName", "Greybird")
                                 .text("Gtk/FontName", "Sans 18")
                                 .integer("Net/DoubleClickTime", 400)
                                 .bytes();
    EXPECT_EQ(xsettingsString(blob, "Gtk/FontName"), "Sans 18");
    EXPECT_EQ(xsettingsString(blob, "Net/ThemeName"), "Greybird");
    EXPECT_EQ(xsettingsString(blob, "Xft/DPI"), std::nullopt) << "an integer is no text";
    EXPECT_EQ(xsettingsString(blob, "Gtk/IconTheme"), std::nullopt);
  }
}

TEST(DesktopFont, DamagedSettingsGiveNothingRatherThanReadingPastTheirEnd) {
  const std::string whole = Settings(false).text("Net/ThemeName", "Greybird").text("Gtk/FontName", "Sans 18").bytes();
  ASSERT_EQ(xsettingsString(whole, "Gtk/FontName"), "Sans 18");
  // Cut anywhere inside the font's setting: nothing, never a piece of it.
  for (std::size_t cut = whole.size() - 1; cut > whole.size() - 24; --cut) {
    EXPECT_EQ(xsettingsString(whole.substr(0, cut), "Gtk/FontName"), std::nullopt) << cut;
  }
  EXPECT_EQ(xsettingsString("", "Gtk/FontName"), std::nullopt);
  // A count far above what the bytes hold, a string length past the end, a type nobody knows.
  std::string lying = whole;
  lying[8] = '\xff';
  lying[9] = '\xff';
  EXPECT_EQ(xsettingsString(lying, "Gtk/Missing"), std::nullopt);
  const std::string unknown = Settings(false).rawType(9, "Odd/Setting").text("Gtk/FontName", "Sans 18").bytes();
  EXPECT_EQ(xsettingsString(unknown, "Gtk/FontName"), std::nullopt) << "what follows an unknown type cannot be found";
}

TEST(DesktopFont, AFontNamesSizeGivesTheTextScale) {
  struct Case {
    std::string name;
    std::optional<double> points;
    double scale;
  };
  const std::vector<Case> cases = {
      {"Sans 18", 18, 18.0 / 11},       {"Cantarell 11", 11, 1},          {"Cantarell Bold 13.5", 13.5, 13.5 / 11},
      {"Noto Sans,10,-1,5,50,0", 10, 1}, {"DejaVu Sans 72", 72, 2.5},       {"Sans", std::nullopt, 1},
      {"Sans 0", std::nullopt, 1},      {"Sans 12pt", std::nullopt, 1},   {"", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fontPoints(c.name), c.points);
    EXPECT_DOUBLE_EQ(c.points ? textScaleFor(*c.points) : 1.0, c.scale);
  }
}

// A fixed window grows with the text it holds, as far as the screen's work area lets it, and a
// small screen never shrinks it below its design (its pages scroll instead).
TEST(DesktopFont, AWindowGrowsWithTheTextWithinTheWorkArea) {
  struct Case {
    double scale;
    QSize room;
    QSize size;
  };
  const QSize design(700, 520);
  const std::vector<Case> cases = {
      {1.0, {1920, 1050}, {700, 520}},    {18.0 / 11, {1920, 1050}, {1145, 851}},
      {18.0 / 11, {1280, 800}, {1145, 800}}, {2.5, {1024, 600}, {1024, 600}},
      {2.5, {640, 480}, {700, 520}},       {1.5, {}, {1050, 780}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scale << " in " << c.room.width() << "x" << c.room.height());
    look::setTextScale(c.scale);
    EXPECT_EQ(look::grownForText(design, c.room), c.size);
  }
  look::setTextScale(2.0);
  EXPECT_EQ(look::grownForText(208), 416) << "the main window's sidebar";
  look::setTextScale(1.0);
}

}  // namespace
}  // namespace orvak::views
