/*
 * Finds the desktop's interface font size and turns it into the application's text scale. The font
 * name comes from the desktop portal's `Settings.Read` over the session bus, else from the
 * XSETTINGS property of the X11 settings manager, parsed through a bounds-checked `Reader`.
 * `fontPoints` pulls the point size out of a Pango or Qt font string, and `textScaleFor` maps it
 * to a scale. `followDesktopFontSize` runs the whole chain and leaves the scale untouched when any
 * step finds nothing.
 */
#include "app/views/desktop_font.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/views/compositor.h"
#include "app/views/look/text_styles.h"

namespace orvak::views {

namespace {

// Reads the setting bytes in the byte order their first byte names.
class Reader {
 public:
  // Every read checks against the bytes left; once one overruns, `ok()` stays false and the
  // position is parked at the end, so later reads yield 0 or nothing.
  explicit Reader(std::string_view bytes) : b_(bytes) {}
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  void skip(std::size_t n) {
    if (n > b_.size() - at_) ok_ = false;
    at_ = ok_ ? at_ + n : b_.size();
  }
  std::uint32_t card(std::size_t width) {
    if (width > b_.size() - at_) {
      ok_ = false;
      at_ = b_.size();
      return 0;
    }
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) {
      // For bytes 01 02 read with width 2, most significant first gives 0x0102, otherwise 0x0201.
      const auto byte = std::uint32_t(static_cast<unsigned char>(b_[at_ + (msbFirst ? i : width - 1 - i)]));
      v = (v << 8) | byte;
    }
    at_ += width;
    return v;
  }
  std::string_view take(std::size_t n) {
    if (n > b_.size() - at_) {
      ok_ = false;
      at_ = b_.size();
      return {};
    }
    const auto s = b_.substr(at_, n);
    at_ += n;
    return s;
  }
  bool msbFirst = false;

 private:
  std::string_view b_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Rounds up to a multiple of four, as the setting's fields are aligned: 5 gives 8, 8 stays 8.
std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t(3); }

std::optional<std::string> portalFontName() {
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  auto call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                             "org.freedesktop.portal.Settings", "Read");
  call << QString("org.gnome.desktop.interface") << QString("font-name");
  // Waits at most 500 milliseconds, so a missing or stuck portal holds up the caller only briefly.
  const auto reply = bus.call(call, QDBus::Block, 500);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  QVariant value = reply.arguments().front();
  // The value may arrive wrapped in variants; up to two layers are unwrapped before it is read as
  // text.
  for (int i = 0; i < 2 && value.canConvert<QDBusVariant>(); ++i) value = value.value<QDBusVariant>().variant();
  const QString name = value.toString();
  if (name.isEmpty()) return std::nullopt;
  return name.toStdString();
}

std::optional<std::string> xsettingsFontName() {
  xcb_connection_t* c = x11Connection();
  if (!c) return std::nullopt;
  const std::string selection = "_XSETTINGS_S" + std::to_string(x11ScreenNumber());
  const xcb_atom_t selectionAtom = x11Atom(c, selection, true);
  const xcb_atom_t property = x11Atom(c, "_XSETTINGS_SETTINGS", true);
  if (selectionAtom == XCB_ATOM_NONE || property == XCB_ATOM_NONE) return std::nullopt;
  const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selectionAtom), nullptr), &std::free);
  // The settings live in a property on the window that owns the screen's selection; with no owner
  // there is nothing to read.
  if (!owner || owner->owner == XCB_WINDOW_NONE) return std::nullopt;
  // The settings are a few kilobytes; a property far larger is not one to parse.
  constexpr std::uint32_t kLongestWords = 64 * 1024;
  // The length argument counts 32-bit units, so this asks for at most 256 KiB.
  const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, owner->owner, property, property, 0, kLongestWords), nullptr),
      &std::free);
  if (!reply || reply->format != 8) return std::nullopt;
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
  const int length = xcb_get_property_value_length(reply.get());
  if (!bytes || length <= 0) return std::nullopt;
  return xsettingsString(std::string_view(bytes, std::size_t(length)), "Gtk/FontName");
}

}  // namespace

std::optional<std::string> xsettingsString(std::string_view blob, std::string_view name) {
  Reader r(blob);
  // The first byte names the order: 1 selects most significant first. Reading it needs no order,
  // being one byte.
  r.msbFirst = r.card(1) == 1;
  r.skip(3);
  r.card(4);  // serial
  const std::uint32_t count = r.card(4);
  for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
    const std::uint32_t type = r.card(1);
    r.skip(1);
    const std::uint32_t nameLength = r.card(2);
    const std::string_view settingName = r.take(nameLength);
    // Names and string values are padded to four bytes, so a 13-byte name is followed by 3 skipped
    // bytes.
    r.skip(padded(nameLength) - nameLength);
    r.card(4);  // last change serial
    switch (type) {
      case 0:  // integer
        r.card(4);
        break;
      case 1: {  // string
        const std::uint32_t length = r.card(4);
        const std::string_view value = r.take(length);
        r.skip(padded(length) - length);
        // `ok()` keeps a truncated value from being returned; the first string setting of that
        // name wins.
        if (r.ok() && settingName == name) return std::string(value);
        break;
      }
      case 2:  // colour: four 16-bit channels
        r.skip(8);
        break;
      default:  // a type nobody knows: its length cannot be told, nothing after it can be read
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<double> fontPoints(std::string_view fontName) {
  // The size is the last word (Pango's "Family Style Size"), or the field after the family in
  // Qt's "Family,Size,..." form.
  std::string_view s = fontName;
  // For "Sans Bold 11" the last word gives 11, and for "Sans,10,-1" the field after the first
  // comma gives 10. A name with neither a comma nor a space has no size.
  if (const auto comma = s.find(','); comma != std::string_view::npos) {
    s = s.substr(comma + 1);
    s = s.substr(0, s.find(','));
  } else if (const auto space = s.find_last_of(' '); space != std::string_view::npos) {
    s = s.substr(space + 1);
  } else {
    return std::nullopt;
  }
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (s.empty() || s.size() > 16) return std::nullopt;
  const std::string text(s);
  char* end = nullptr;
  const double points = std::strtod(text.c_str(), &end);
  // The whole text must parse, so "11px" fails; the size must be above 0 and at most 1000, and NaN
  // fails the first test.
  if (end != text.c_str() + text.size() || !(points > 0) || points > 1000) return std::nullopt;
  return points;
}

double textScaleFor(double points) {
  // Sizes at or below the usual one leave the scale at 1; larger ones scale in proportion, up to
  // the cap.
  if (!(points > kUsualFontPoints)) return 1;
  return std::min(points / kUsualFontPoints, kLargestTextScale);
}

std::optional<std::string> readDesktopFontName() {
  if (auto name = portalFontName()) return name;
  return xsettingsFontName();
}

void followDesktopFontSize() {
  if (const auto name = readDesktopFontName()) {
    // With no font name or no readable size, the current text scale is kept.
    if (const auto points = fontPoints(*name)) look::setTextScale(textScaleFor(*points));
  }
}

}  // namespace orvak::views
