/*
 * Holds the single table of every named shot, and the two offscreen painters the shots use.
 * shots() builds the table once, on the first call: a few local entries, then the pill shots and
 * each view's own list in a fixed order. findShot scans the table by name. renderWidget paints a
 * widget at its hint or set size; renderTall paints it at a given width and the height its content
 * wants. Both show the widget with WA_DontShowOnScreen and paint it into a transparent image
 * scaled to device pixels.
 */
#include "app/views/shots/shots.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "app/views/shots/feedback_shots.h"
#include "app/views/shots/overlay_shots.h"
#include "app/views/shots/hotkey_shots.h"
#include "app/views/shots/onboarding_shots.h"
#include "app/views/look/app_icon.h"
#include "app/views/shots/library_shots.h"
#include "app/views/library/notes_unavailable_view.h"
#include "app/views/look/look_sheet.h"
#include "app/views/shots/main_shots.h"
#include "app/views/shots/menu_shots.h"
#include "app/views/shots/pill_shots.h"
#include "app/views/shots/settings_shots.h"

namespace orvak::views {

QImage renderWidget(QWidget& widget, double scale) {
  widget.ensurePolished();
  // WA_Resized is set once anything has called resize, so a size the caller chose (720 x 320 for
  // notes-unavailable) is kept; otherwise the size hint is used.
  if (!widget.testAttribute(Qt::WA_Resized)) {
    widget.resize(widget.sizeHint());
  }
  // Lay out children as a shown window would.
  widget.setAttribute(Qt::WA_DontShowOnScreen);
  widget.show();
  // The image is in device pixels (a 400 x 300 widget at 1.5 gives 600 x 450), and the pixel ratio
  // lets the widget paint in logical units.
  QImage img((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(scale);
  img.fill(Qt::transparent);
  widget.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

QImage renderTall(QWidget& widget, int width, double scale) {
  widget.ensurePolished();
  widget.setAttribute(Qt::WA_DontShowOnScreen);
  widget.show();
  // The content is measured at the width it is about to get, so the height fits the wrapped layout
  // at that width.
  const int height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
  // Lifts any maximum the widget had, so the resize below can go as tall as the content.
  widget.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // A height of 0, or an invalid hint of -1, becomes 1, so the image is never empty.
  widget.resize(width, std::max(1, height));
  // The layouts the new width asked for settle as a turn of the event loop settles them (a
  // scroll area learns only then how far its content reaches, and shows its bar).
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QImage img((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(scale);
  img.fill(Qt::transparent);
  widget.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

std::span<const Shot> shots() {
  // A function-local static, built once on first use; the span and the pointers findShot returns
  // stay valid for the rest of the program.
  static const std::vector<Shot> table = [] {
    std::vector<Shot> rows{
      {"look", "the palettes and every shared piece",
       [](double scale) {
         look::LookSheet sheet;
         return renderWidget(sheet, scale);
       }},
      {"app-icon", "the application icon, 512 x 512",
       [](double scale) {
         // At scale 1 the stored image is used; otherwise the icon is drawn at 512 times the
         // scale, so 2.0 gives 1024.
         return scale == 1.0 ? look::AppIcon::image() : look::AppIcon::render(int(512 * scale));
       }},
      {"notes-unavailable", "the library when its database could not be opened",
       [](double scale) {
         library::NotesUnavailableView view;
         view.resize(720, 320);
         return renderWidget(view, scale);
       }},
    };
    for (const auto& p : views::pill::pillShots()) {
      // The name is captured by value because p is a loop reference into a temporary list that is
      // gone once the loop ends.
      rows.push_back({"pill-" + p.name, "the pill: " + p.summary,
                      [name = p.name](double scale) { return views::pill::renderPillShot(name, scale); }});
    }
    rows.push_back(hotkey::hotkeyPickerShot());
    rows.push_back(onboarding::onboardingShot());
    for (auto& shot : highlight::overlayShots()) {
      rows.push_back(std::move(shot));
    }
    for (auto& shot : menu::menuShots()) {
      rows.push_back(std::move(shot));
    }
    for (auto& shot : main::mainShots()) {
      rows.push_back(std::move(shot));
    }
    for (auto& shot : settings::settingsShots()) {
      rows.push_back(std::move(shot));
    }
    for (auto& shot : library::libraryShots()) {
      rows.push_back(std::move(shot));
    }
    for (auto& shot : feedback::feedbackShots()) {
      rows.push_back(std::move(shot));
    }
    return rows;
  }();
  return table;
}

// Returns a copy, or nullopt when the option was not given; an option given as an empty value
// still returns an empty string.
std::optional<std::string> ShotOptions::value(const std::string& name) const {
  const auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

// A linear scan: the first entry with the name wins, and nullptr means no shot has it.
const Shot* findShot(const std::string& name) {
  for (const auto& s : shots()) {
    if (s.name == name) {
      return &s;
    }
  }
  return nullptr;
}

}  // namespace orvak::views
