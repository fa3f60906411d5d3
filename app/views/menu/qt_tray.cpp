/*
 * Drives the tray icon and its menu through Qt's QSystemTrayIcon. Rows come from the callback
 * given to `attach` and `fill` turns them into actions, whose triggers go back through `perform`.
 * The menu is rebuilt just before it shows, and also ahead of time on `menuChanged` when a
 * StatusNotifier watcher on the session bus draws it. The icon is drawn by MenuIcon for the panel
 * guessed from XDG_CURRENT_DESKTOP and the portal's scheme. The last look and phase are kept in
 * `shown_`, so a later `makeIcon` or panel change can redraw them.
 */
#include "app/views/menu/qt_tray.h"

#include <QCursor>
#include <QGuiApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWidgetAction>

#include "app/views/app_look.h"
#include "app/views/look/appearance.h"
#include "app/views/look/palette.h"
#include "app/views/look/qstring.h"
#include "app/views/look/symbols.h"
#include "app/views/menu/menu_header.h"
#include "app/views/menu/menu_icon.h"
#include "app/views/menu/tray_watch.h"

namespace orvak::views::menu {

namespace {

using look::qs;

// A row's text as Qt shows it: "&" stands for itself, not for a mnemonic.
QString label(const std::string& s) { return qs(s).replace('&', "&&"); }

// Paints the named symbol at 16 and 32 pixels into one QIcon; an empty or unknown name gives a
// null icon, and the row then shows none.
QIcon symbolIcon(const std::string& name, const QColor& colour) {
  const QString n = qs(name);
  if (name.empty() || !look::hasSymbol(n)) return {};
  QIcon icon;
  for (const int side : {16, 32}) {
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    look::paintSymbol(p, n, QRectF(0, 0, side, side), colour);
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace

QtTray::QtTray() : menu_(std::make_unique<QMenu>()) {
  menu_->setToolTipsVisible(true);
  // Both are read once here and again in `show`, since the tray's kind may change after start.
  desktopMenus_ = desktopDrawsMenus();
  panel_ = desktopPanel();
  connect(menu_.get(), &QMenu::aboutToShow, this, [this] { rebuild(); });
}

void QtTray::makeIcon() {
  // The tray object is made only once; replaying `shown_` gives it the icon and tool tip recorded
  // before it existed.
  if (tray_) return;
  tray_ = std::make_unique<QSystemTrayIcon>();
  connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) { activated(r); });
  tray_->setContextMenu(menu_.get());
  if (shown_) showIcon(shown_->first, shown_->second);
}

QtTray::~QtTray() = default;

void QtTray::attach(std::function<std::vector<orvak::menu::Row>()> rows, Perform perform) {
  rows_ = std::move(rows);
  perform_ = std::move(perform);
  // Builds the menu at once, so a menu the desktop draws has rows before it is first opened.
  rebuild();
}

bool QtTray::available() const {
  // Qt is asked only once a tray of either kind is there: its first answer settles for the process
  // whether it speaks StatusNotifier.
  if (QGuiApplication::platformName() == QLatin1String("xcb") && !desktopDrawsMenus() && !xembedTray()) return false;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTray::watchForTray(std::function<void()> appeared) {
  trayWatch_ = watchTrays(std::move(appeared));
  // A null watch is reported as false.
  return trayWatch_ != nullptr;
}

void QtTray::show() {
  // The kind of tray may differ from the one looked for at start (a panel started later).
  desktopMenus_ = desktopDrawsMenus();
  usePanel(desktopPanel());
  makeIcon();
  // `makeIcon` has just run, so `tray_` is non-null here.
  tray_->show();
}

void QtTray::activated(int reason) {
  // The secondary click (Context) opens the menu by itself; the primary one and a desktop's
  // "activate" (Trigger, DoubleClick) open it here, where the pointer is.
  if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) return;
  // Skipped while the menu is open, so a second click does not pop it up again over itself.
  if (menu_->isVisible()) return;
  menu_->popup(QCursor::pos());
}

bool QtTray::reducedMotion() const { return look::reducedMotion(); }

void QtTray::showIcon(const orvak::menu::IconLook& look, double phase) {
  // Recorded before the null check, so the look outlives a missing tray and is replayed by
  // `makeIcon` or `usePanel`.
  shown_ = std::make_pair(look, phase);
  menu_->setAccessibleName(qs(look.description));
  if (!tray_) return;
  tray_->setIcon(MenuIcon::icon(look.icon, phase, panel_));
  tray_->setToolTip(qs(look.toolTip));
}

void QtTray::menuChanged() {
  // A menu Qt draws is rebuilt as it opens; one the desktop draws is handed over ahead.
  if (desktopMenus_ && !menu_->isVisible()) rebuild();
}

QPalette QtTray::menuPalette() {
  // Disabled text uses the look's third ink; the disabled Light role takes the window's colour, so
  // no etched highlight shows under greyed rows.
  QPalette pal = AppLook::palette(look::appearance());
  const QColor grey = look::Margin::ink3.color();
  for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
    pal.setColor(QPalette::Disabled, role, grey);
  }
  pal.setColor(QPalette::Disabled, QPalette::Light, pal.color(QPalette::Window));
  return pal;
}

bool QtTray::desktopDrawsMenus() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  // True only when the session bus is up and the watcher's name is registered.
  return bus.isConnected() && bus.interface() &&
         bus.interface()->isServiceRegistered("org.kde.StatusNotifierWatcher").value();
}

void QtTray::followDesktopLook(std::unique_ptr<windows::DesktopLook> look) {
  desktopLook_ = std::move(look);
  desktopLook_->onChange = [this](look::Appearance scheme) {
    // On the GNOME shells and the Classic session the result ignores `scheme`.
    usePanel(MenuIcon::panelFor(qgetenv("XDG_CURRENT_DESKTOP").toStdString(), scheme));
  };
}

void QtTray::usePanel(MenuIcon::Panel panel) {
  // An unchanged panel needs no redraw.
  if (panel == panel_) return;
  panel_ = panel;
  if (shown_) showIcon(shown_->first, shown_->second);
}

MenuIcon::Panel QtTray::desktopPanel() {
  return MenuIcon::panelFor(qgetenv("XDG_CURRENT_DESKTOP").toStdString(), look::readPortalAppearance());
}

void QtTray::rebuild() {
  // Before `attach` there are no rows to build from.
  if (!rows_) return;
  // The old rows' actions may still be delivering: they go once control is back in the loop.
  const auto old = menu_->actions();
  for (QAction* a : old) {
    menu_->removeAction(a);
    a->deleteLater();
  }
  // Read on each rebuild, so a scheme change shows the next time the menu is built.
  menu_->setPalette(menuPalette());
  // The widget header is used only when Qt draws the menu; for a desktop-drawn one the header
  // becomes plain disabled rows.
  fill(*menu_, rows_(), !desktopMenus_, perform_);
}

void QtTray::fill(QMenu& menu, const std::vector<orvak::menu::Row>& rows, bool widgetHeader, const Perform& perform) {
  const QColor symbolColour = look::Margin::ink2.color();
  for (const auto& row : rows) {
    switch (row.kind) {
      case orvak::menu::Row::Kind::separator:
        menu.addSeparator();
        break;
      case orvak::menu::Row::Kind::header: {
        const orvak::menu::Header& h = *row.header;
        if (widgetHeader) {
          auto* action = new QWidgetAction(&menu);
          action->setDefaultWidget(new MenuHeader(h));
          menu.addAction(action);
        } else {
          // Without a reading, the header shows the name and the hint.
          const std::string first = h.reading ? h.reading->title : "Orvak";
          const std::string second = h.reading ? h.detail() : h.hint();
          // Both lines are disabled, so they cannot be chosen.
          for (const auto& line : {first, second}) menu.addAction(label(line))->setEnabled(false);
        }
        break;
      }
      case orvak::menu::Row::Kind::submenu: {
        QMenu* sub = menu.addMenu(symbolIcon(row.symbol, symbolColour), label(row.title));
        sub->setToolTipsVisible(true);
        // Recurses with the same header mode and `perform`, so submenus nest as deep as the rows
        // do.
        fill(*sub, row.children, widgetHeader, perform);
        break;
      }
      case orvak::menu::Row::Kind::item: {
        QAction* a = menu.addAction(symbolIcon(row.symbol, symbolColour), label(row.title));
        a->setEnabled(row.enabled);
        if (row.checked) {
          a->setCheckable(true);
          a->setChecked(true);
        } else if (row.action == orvak::menu::Action::toggleAlwaysOn || row.action == orvak::menu::Action::pickVendor ||
                   row.action == orvak::menu::Action::pickSpeed) {
          a->setCheckable(true);
        }
        if (!row.toolTip.empty()) a->setToolTip(qs(row.toolTip));
        if (row.action != orvak::menu::Action::none) {
          // The lambda holds copies of `perform`, the action and the value, so it does not rely on
          // `rows` after `fill` returns; an empty `perform` makes a trigger do nothing.
          QObject::connect(a, &QAction::triggered, &menu, [perform, action = row.action, value = row.value] {
            if (perform) perform(action, value);
          });
        }
        break;
      }
    }
  }
}

}  // namespace orvak::views::menu
