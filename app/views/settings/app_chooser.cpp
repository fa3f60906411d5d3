/*
 * Lists every installed application with its icon and name, lets a search hide the rows it does
 * not match, and hands back the ids of the selected rows still shown. Each row carries its
 * application's id in the item data; the filter, the chosen ids and the activation check all read
 * rows back from the list itself. Rows already listed keep their place but can be neither selected
 * nor activated. chooseApplications builds the dialog, opens it window-modal and, once it
 * finishes, posts the chosen ids (empty on cancel) to the main queue.
 */
#include "app/views/settings/app_chooser.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/settings_pages/general_settings.h"
#include "app/views/look/controls.h"
#include "app/views/look/ink_label.h"
#include "app/views/look/palette.h"
#include "app/views/look/qstring.h"
#include "app/views/look/text_styles.h"
#include "core/base/dispatch.h"

namespace orvak::views::settings {

namespace {

using look::qs;

// Logical pixels for the list's icons; the placeholder is painted at twice this in device pixels.
constexpr int kIconSide = 24;
// The application id kept on each item, matched by filter and returned by chosen instead of the
// shown name.
constexpr int kIdRole = Qt::UserRole;
constexpr const char* kMessage = "Orvak won't read these apps, even when you press the key.";

// A rounded square in the faint ink, where an application brings no icon of its own.
QIcon placeholderIcon() {
  QPixmap pm(2 * kIconSide, 2 * kIconSide);
  // 48 device pixels at ratio 2 stay a 24-pixel icon, sharp on doubled screens.
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(look::Margin::line.color());
  // A 3-pixel inset on every side leaves an 18 by 18 square with 5-pixel corners.
  p.drawRoundedRect(QRectF(3, 3, kIconSide - 6, kIconSide - 6), 5, 5);
  return QIcon(pm);
}

}  // namespace

QIcon applicationIcon(const std::string& icon) {
  const QString name = qs(icon);
  if (!name.isEmpty()) {
    // An absolute path that does not exist falls straight to the placeholder; the theme and
    // pixmaps folder are not tried for it.
    if (QFileInfo(name).isAbsolute()) {
      if (QFileInfo::exists(name)) return QIcon(name);
    } else if (QIcon themed = QIcon::fromTheme(name); !themed.isNull()) {
      return themed;
    } else {
      // Older entries name a file of the pixmaps folder, with or without its extension.
      for (const QString& suffix : {QString(), QStringLiteral(".png"), QStringLiteral(".svg"), QStringLiteral(".xpm")}) {
        const QString file = QStringLiteral("/usr/share/pixmaps/") + name + suffix;
        // A name with a slash is never joined to the folder; for "foo" the tries run foo, foo.png,
        // foo.svg, foo.xpm, and the first existing file wins.
        if (!name.contains('/') && QFileInfo(file).isFile()) return QIcon(file);
      }
    }
  }
  // Built once, on the first entry without a usable icon, and shared by all such entries.
  static const QIcon placeholder = placeholderIcon();
  return placeholder;
}

AppChooser::AppChooser(std::vector<platform::InstalledApplication> apps, const std::vector<std::string>& listed,
                       QWidget* parent)
    : QDialog(parent), apps_(std::move(apps)) {
  setWindowTitle(QStringLiteral("Add an App"));
  // Painted from the first frame: the paper fills the window before any child draws.
  setAutoFillBackground(true);
  resize(460, 520);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 18);
  layout->setSpacing(12);
  auto* message = new look::InkLabel(kMessage, look::systemFont(13), look::Margin::ink2, this);
  message->setWordWrap(true);
  layout->addWidget(message);

  search_ = new QLineEdit(this);
  search_->setPlaceholderText(QStringLiteral("Search apps"));
  search_->setAccessibleName(QStringLiteral("Search apps"));
  search_->setClearButtonEnabled(true);
  layout->addWidget(search_);

  list_ = new QListWidget(this);
  list_->setAccessibleName(QStringLiteral("Installed apps"));
  // Shift and Ctrl extend the selection, so several apps are added in one pass.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setIconSize(QSize(kIconSide, kIconSide));
  list_->setUniformItemSizes(true);
  list_->setFont(look::systemFont(13));
  for (const auto& app : apps_) {
    auto* item = new QListWidgetItem(applicationIcon(app.icon), qs(app.name), list_);
    item->setData(kIdRole, qs(app.id));
    // Only the height counts: the icon plus 6 pixels above and below.
    item->setSizeHint(QSize(0, kIconSide + 12));
    QString tip = app.genericName.empty() ? qs(app.id) : qs(app.genericName + " · " + app.id);
    if (std::find(listed.begin(), listed.end(), app.id) != listed.end()) {
      // Already never read: in its place, so the list reads the same, but not offered again.
      item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
      tip = QStringLiteral("Already never read");
    }
    item->setToolTip(tip);
  }
  layout->addWidget(list_, 1);
  nothing_ = new look::InkLabel(QStringLiteral("No apps match."), look::systemFont(12), look::Margin::ink3, this);
  nothing_->hide();
  layout->addWidget(nothing_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new look::MarginButton(QStringLiteral("Cancel"), false, this);
  neverRead_ = new look::MarginButton(QStringLiteral("Never Read"), true, this);
  // Enabled by selectionChanged while at least one row is selected.
  neverRead_->setEnabled(false);
  buttons->addWidget(cancel);
  buttons->addWidget(neverRead_);
  layout->addLayout(buttons);

  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(neverRead_, &QAbstractButton::clicked, this, &QDialog::accept);
  connect(search_, &QLineEdit::textChanged, this, [this] { filter(); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
  connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    // A listed row lacks ItemIsSelectable, so activating it does nothing.
    if (item->flags().testFlag(Qt::ItemIsSelectable)) accept();
  });
  // Typing goes to the search first; arrows and Tab reach the list.
  setTabOrder(search_, list_);
  setTabOrder(list_, cancel);
  setTabOrder(cancel, neverRead_);
  search_->setFocus();
}

// Walks the items and the matches together: with apps A, B, C and only B matching, A is hidden, B
// matches and advances the cursor, and C is hidden once the matches are used up. This relies on
// matchingApps returning apps in apps_ order, the order the items were built in.
void AppChooser::filter() {
  const auto shown = GeneralSettings::matchingApps(apps_, search_->text().toStdString());
  std::size_t next = 0;
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    // Both lists keep the same order, so one pass matches them.
    const bool match = next < shown.size() && item->data(kIdRole).toString() == qs(shown[next].id);
    if (match) ++next;
    item->setHidden(!match);
    // Hidden rows drop their selection, so Never Read follows only what is visible.
    if (!match) item->setSelected(false);
  }
  // The hint shows only when nothing matches, not merely when the search is empty.
  nothing_->setVisible(shown.empty());
}

void AppChooser::selectionChanged() { neverRead_->setEnabled(!list_->selectedItems().isEmpty()); }

// Selected rows still shown, in the list's order; hidden ones are skipped even if still selected.
std::vector<std::string> AppChooser::chosen() const {
  std::vector<std::string> ids;
  for (int i = 0; i < list_->count(); ++i) {
    const QListWidgetItem* item = list_->item(i);
    if (item->isSelected() && !item->isHidden()) ids.push_back(item->data(kIdRole).toString().toStdString());
  }
  return ids;
}

std::vector<QString> AppChooser::shownNames() const {
  std::vector<QString> names;
  for (int i = 0; i < list_->count(); ++i) {
    if (!list_->item(i)->isHidden()) names.push_back(list_->item(i)->text());
  }
  return names;
}

QDialog* chooseApplications(QWidget* parent, const std::vector<std::string>& listed,
                            std::function<void(std::vector<std::string>)> done) {
  auto* dialog = new AppChooser(platform::installedApplications(), listed, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Fires on accept and reject alike, while the dialog still exists, so chosen reads live items
  // before the close deletes them.
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
    std::vector<std::string> ids = result == QDialog::Accepted ? dialog->chosen() : std::vector<std::string>{};
    // done runs later from the main queue, never inside the finished signal.
    dispatch::main().async([done, ids = std::move(ids)] { done(ids); });
  });
  // open() makes it modal to the parent's window: that window takes no second click meanwhile.
  dialog->open();
  return dialog;
}

}  // namespace orvak::views::settings
