/*
 * Builds the main window's content once: a row of the sidebar and a stacked detail area that holds
 * either the library view or, when the notes or library model is missing, the unavailable notice.
 * Four observers, on the page model, the preferences, the notes documents and the permissions, are
 * added in the constructor and removed in the destructor; each ends in relayout, which rebuilds
 * the sidebar from fresh facts. A page change goes through the model: the sidebar's onSelect sets
 * the page, and the model's observer announces it and calls showPage, which switches the stack to
 * the library or builds a fresh settings pane.
 */
#include "app/views/main/main_view.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedLayout>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/views/desktop/qt_desktop.h"
#include "app/views/hotkey/hotkey_picker.h"
#include "app/views/library/library_view.h"
#include "app/views/library/notes_unavailable_view.h"
#include "app/views/library/qt_confirmer.h"
#include "app/views/look/appearance.h"
#include "app/views/look/curves.h"
#include "app/views/look/palette.h"
#include "app/views/look/pieces.h"
#include "app/views/main/window_settings_host.h"
#include "app/settings_pages/account_port.h"
#include "app/settings_pages/host_voice_page.h"
#include "app/views/settings/keep_alive.h"
#include "app/views/settings/settings_pane.h"
#include "app/views/settings/settings_sections.h"
#include "app/views/settings/voice_tab.h"
#include "core/base/log.h"
#include "platform/display_session.h"

namespace orvak::views::main {

namespace {

using Page = MainModel::Page;

}  // namespace

// undo_ is declared before undoManager_, so the stack exists when the manager is given its
// pointer.
MainView::MainView(Parts parts, QWidget* parent)
    : QWidget(parent),
      parts_(std::move(parts)),
      undo_(std::make_unique<QUndoStack>()),
      undoManager_(std::make_shared<desktop::UndoStackManager>(undo_.get())) {
  setMinimumSize(kMinWidth, kMinHeight);
  WindowsHost& host = *parts_.host;
  reactions_ = std::make_unique<sidebar::Reactions>(*parts_.model, host.prefs(), host.tester());
  settingsHost_ = std::make_unique<WindowSettingsHost>(host, parts_.setup, this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  sidebar_ = new SidebarView(this);
  row->addWidget(sidebar_);
  auto* detailArea = new QWidget(this);
  stack_ = new QStackedLayout(detailArea);
  row->addWidget(detailArea, 1);

  if (parts_.notes && parts_.library) {
    library::PaneContext ctx;
    ctx.lib = parts_.library;
    ctx.notes = parts_.notes;
    ctx.undo = undoManager_;
    ctx.prefs = &host.prefs();
    ctx.confirmer = std::make_shared<library::QtConfirmer>(this);
    // The library opens on the model's page when that is a library page, otherwise on
    // Page::library, since the first page may be a settings page.
    const Page first = MainModel::info(parts_.model->page()).isLibrary ? parts_.model->page() : Page::library;
    library_ = new library::LibraryView(ctx, first, host.notifications(), detailArea);
  } else {
    library_ = new library::NotesUnavailableView(detailArea);
  }
  // Only the library or the notice is added now; settings panes join the stack when they are
  // shown.
  stack_->addWidget(library_);

  sidebar_->onSelect = [this](Page p) { parts_.model->setPage(p); };
  sidebar_->onSetup = [this] {
    if (parts_.setup) parts_.setup();
  };
  modelObserver_ = parts_.model->addObserver([this](Page page) {
    // Choosing a page leaves the focus on its tab in the sidebar: the page that comes is said, and
    // said first. A reader asks the notice its name through this thread, which then builds the
    // page for a moment; told after the building, the notice would wait for it.
    const auto title = MainModel::info(page).title;
    announcer_.say(QString::fromUtf8(title.data(), qsizetype(title.size())) + " page");
    showPage(true);
    relayout();
  });
  prefsObserver_ = host.prefs().addObserver([this](Prefs::Setting) { relayout(); });
  if (parts_.notes) {
    notesObserver_ = parts_.notes->addObserver([this](NotesModel::Member m) {
      if (m == NotesModel::Member::docs) relayout();
    });
  }
  permsObserver_ = host.perms().addObserver([this] { relayout(); });
  // The first page appears without the entrance animation.
  showPage(false);
  relayout();
}

MainView::~MainView() {
  parts_.model->removeObserver(modelObserver_);
  parts_.host->prefs().removeObserver(prefsObserver_);
  if (parts_.notes) parts_.notes->removeObserver(notesObserver_);
  parts_.host->perms().removeObserver(permsObserver_);
  // The pages go first: they hold the settings host, a member that goes before the widget does.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void MainView::focusLibrarySearch() {
  // The cast fails for the unavailable notice, and then nothing takes the focus.
  if (auto* view = dynamic_cast<library::LibraryView*>(library_)) view->focusBar();
}

QWidget* MainView::detail() const { return stack_->currentWidget(); }

void MainView::relayout() {
  reactions_->relayout();
  WindowsHost& host = *parts_.host;
  sidebar::Facts f;
  f.page = parts_.model->page();
  f.developer = host.prefs().d->flag(Prefs::kDeveloperFlag);
  if (parts_.notes) f.total = parts_.notes->total();
  f.accessibility = host.perms().accessibility();
  f.onboardingDone = host.prefs().onboardingDone();
  f.hotkeyCode = host.prefs().hotkeyCode();
  sidebar_->setContent(sidebar::layout(f));
}

QWidget* MainView::makeSettings(Page page) {
  // A copy of the given builders: those left empty get defaults here, and parts_ keeps what it was
  // given.
  settings::SettingsPane::Pages pages = parts_.settingsPages;
  if (!pages.hotkeyPicker) {
    // General's key chooser, compact, with the hotkey test under it.
    pages.hotkeyPicker = [this] {
      return new hotkey::HotkeyPicker(parts_.host->prefs(), parts_.host->tester(), true, nullptr,
                                      platform::keyReach(platform::processEnvironment()));
    };
  }
  WindowsHost* host = parts_.host;
  if (!pages.keys) pages.keys = [host] { return new settings::KeysTab(host->secrets()); };
  if (!pages.pronunciation) {
    pages.pronunciation = [host] {
      return new settings::PronunciationSection(host->prefs(), [host](const std::string& text) { host->testRead(text); });
    };
  }
  if (!pages.account) {
    pages.account = [host]() -> QWidget* {
      auto account = host->account();
      // Without an account there is no section: the builder returns nullptr.
      if (!account) return nullptr;
      // The port lives as long as the section that uses it.
      auto* port = accountPortOver(std::move(account)).release();
      auto* section = new settings::AccountSection(*port);
      settings::releaseWithChildren(section, [port] { delete port; });
      return section;
    };
  }
  if (!pages.voice) {
    pages.voice = [host] {
      // The voice page host leaves its unique_ptr and is handed to releaseWithChildren with a
      // deleter, as the account port is.
      auto* voiceHost = voicePageHostOver(*host).release();
      auto* tab = new settings::VoiceTab(*voiceHost, host->prefs());
      settings::releaseWithChildren(tab, [voiceHost] { delete voiceHost; });
      return tab;
    };
  }
  // A new pane is made on each visit; it uses settingsHost_, which MainView owns, so the pane must
  // go before that member does.
  return new settings::SettingsPane(*settingsHost_, parts_.host->prefs(), page, pages);
}

void MainView::showPage(bool animate) {
  const Page page = parts_.model->page();
  if (MainModel::info(page).isLibrary) {
    if (auto* view = dynamic_cast<library::LibraryView*>(library_)) view->setPage(page);
    stack_->setCurrentWidget(library_);
    // The pane is deleted later, not at once; settings_ is a QPointer and clears itself when the
    // pane goes.
    if (settings_) settings_->deleteLater();
    return;
  }
  QWidget* next = makeSettings(page);
  stack_->addWidget(next);
  stack_->setCurrentWidget(next);
  // The old pane is dropped only after the new one is current, and deleteLater defers its deletion
  // past this call.
  if (settings_) settings_->deleteLater();
  settings_ = next;
  // With reduced motion the new page simply appears.
  if (!animate || look::reducedMotion()) return;
  // The page comes in with a fade and a short move from the right.
  auto* fade = new QGraphicsOpacityEffect(next);
  next->setGraphicsEffect(fade);
  // The group and both animations are children of the new page, so they go with it if it is
  // deleted mid-animation.
  auto* group = new QParallelAnimationGroup(next);
  auto* opacity = new QPropertyAnimation(fade, "opacity", group);
  opacity->setStartValue(0.0);
  opacity->setEndValue(1.0);
  auto* move = new QPropertyAnimation(next, "pos", group);
  // Starts 10 px right of the place the layout gave the page and slides back to it.
  move->setStartValue(next->pos() + QPoint(10, 0));
  move->setEndValue(next->pos());
  for (auto* a : {opacity, move}) {
    a->setDuration(look::durationMs(Curve::ease));
    a->setEasingCurve(look::easing(Curve::ease));
  }
  // Once the animation ends, the opacity effect is removed and the page draws directly again.
  connect(group, &QAnimationGroup::finished, next, [next] { next->setGraphicsEffect(nullptr); });
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainView::showEvent(QShowEvent*) { relayout(); }

// The reactions are told the window has gone; a show only refreshes the sidebar.
void MainView::hideEvent(QHideEvent*) { reactions_->disappeared(); }

void MainView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), look::Margin::paper.color());
}

bool MainView::focusNextPrevChild(bool next) {
  struct Stop {
    QWidget* widget;
    bool page;  // in the detail area, after the sidebar
    int y, x;
  };
  std::vector<Stop> stops;
  for (QWidget* w : findChildren<QWidget*>()) {
    // A stop takes Tab, has no focus proxy, is enabled and is visible within this widget; its
    // position is taken in MainView's coordinates.
    if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() != nullptr || !w->isEnabled() || !w->isVisibleTo(this)) {
      continue;
    }
    const QPoint at = w->mapTo(this, QPoint(0, 0));
    stops.push_back({w, !sidebar_->isAncestorOf(w), at.y(), at.x()});
  }
  if (stops.empty()) return QWidget::focusNextPrevChild(next);
  // Controls on one line (the speed strip, a row's buttons) share their top within a few pixels.
  std::sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
    // Sidebar stops come before page stops; within each, tops less than 7 px apart count as one
    // line ordered by x. Example: (x 200, y 100) and (x 40, y 104) share a line, so x 40 comes
    // first.
    if (a.page != b.page) return !a.page;
    if (std::abs(a.y - b.y) > 6) return a.y < b.y;
    return a.x < b.x;
  });
  const QWidget* current = QApplication::focusWidget();
  const auto it = std::find_if(stops.begin(), stops.end(), [&](const Stop& s) { return s.widget == current; });
  const int n = int(stops.size());
  // A focus outside the list starts at the first stop for Tab and the last for Shift+Tab; adding n
  // before the modulo wraps both ends. With 5 stops, Shift+Tab from stop 0 gives -1, then (-1 + 5)
  // % 5 = 4.
  int i = it == stops.end() ? (next ? 0 : n - 1) : int(it - stops.begin()) + (next ? 1 : -1);
  i = (i + n) % n;
  QWidget* target = stops[std::size_t(i)].widget;
  target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  // A stop in a scrolled page is brought into view, as the page itself would.
  for (QWidget* p = target->parentWidget(); p != nullptr && p != this; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(p)) {
      area->ensureWidgetVisible(target);
      break;
    }
  }
  // Returning true reports the move as handled, so Qt's own focus chain is used only when there is
  // no stop at all.
  return true;
}

}  // namespace orvak::views::main
