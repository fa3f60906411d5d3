/*
 * Builds the Account, Words and names, and voice-key sections of settings, each an MSection inside
 * a bare column. Account and key sections are torn down and rebuilt whenever their source changes:
 * the account through an observer on AccountPort, each key row through `redraw` after a save or
 * removal. Before clearing, a rebuild copies any half-typed text into `typed_` and notes which
 * control had focus with KeptFocus, then restores both onto the new widgets. Pronunciation rules
 * are rebuilt from Prefs when that setting changes, while the form above them stays and only its
 * buttons' enabled state follows the typed text.
 */
#include "app/views/settings/settings_sections.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/prefs.h"
#include "app/settings_pages/account_port.h"
#include "app/settings_pages/settings_sections.h"
#include "app/views/look/controls.h"
#include "app/views/look/ink_label.h"
#include "app/views/look/palette.h"
#include "app/views/look/qstring.h"
#include "app/views/look/text_styles.h"
#include "app/views/settings/kept_focus.h"
#include "app/views/settings/rows.h"
#include "speech/secrets.h"

namespace orvak::views::settings {
namespace {

using look::qs;

// The layout is created on `w`, which then owns it; the spacing defaults to 0.
QVBoxLayout* bareColumn(QWidget* w, int spacing = 0) {
  auto* c = new QVBoxLayout(w);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(spacing);
  return c;
}

// A line of controls inside a card, 8 apart, 10 above and below.
QHBoxLayout* controlLine(QWidget* w) {
  auto* line = new QHBoxLayout(w);
  line->setContentsMargins(0, 10, 0, 10);
  line->setSpacing(8);
  return line;
}

}  // namespace

// ---- AccountSection ----

AccountSection::AccountSection(AccountPort& account, QWidget* parent) : QWidget(parent), account_(account) {
  section_ = new MSection("Account", this);
  bareColumn(this)->addWidget(section_);
  // Later changes on the account go through `rebuild`, just as the initial state does on the next
  // line.
  observer_ = account_.observe([this] { rebuild(); });
  rebuild();
}

AccountSection::~AccountSection() { account_.unobserve(observer_); }

void AccountSection::send() {
  // Reads `typed_`, which `textChanged` keeps in step with the field.
  const std::string address = typed_.toStdString();
  // This repeats the check that enables the button, because Return in the field reaches `send`
  // even while the button is disabled.
  if (!AccountState::canSend(address)) return;
  account_.emailLink(address);
}

void AccountSection::rebuild() {
  // The text is saved before `clear` discards the field, and the new field starts from `typed_`,
  // so a rebuild mid-typing loses nothing. When signed in, `email_` is null and `typed_` keeps its
  // last value.
  if (email_) typed_ = email_->text();
  // The service's reply rebuilds the section while the user may be typing or on a button.
  KeptFocus focus;
  focus.note(email_, "email");
  focus.note(send_, "send");
  focus.note(signOut_, "signOut");
  section_->clear();
  // Pointers to the discarded controls are nulled; each branch below sets again only those that
  // exist in the new state.
  email_ = nullptr;
  send_ = signOut_ = nullptr;
  message_ = nullptr;
  const auto email = account_.email();
  // Whether the user counts as signed in depends on both the token and the email; the email itself
  // is shown only in that case.
  signedIn_ = AccountState::signedIn(account_.hasToken(), email.has_value());
  if (signedIn_) {
    signOut_ = new look::MarginButton("Sign Out", false);
    connect(signOut_, &QAbstractButton::clicked, this, [this] { account_.signOut(); });
    stateRow_ = section_->addRow(qs(*email), std::nullopt, signOut_);
  } else {
    stateRow_ = section_->addRow("Not signed in", std::nullopt, nullptr);
    auto* line = new QWidget;
    auto* layout = controlLine(line);
    email_ = new QLineEdit(typed_);
    email_->setPlaceholderText("Your email");
    email_->setAccessibleName("Your email");
    email_->setFixedWidth(240);
    send_ = new look::MarginButton("Email Me a Sign-In Link", false);
    // The button's state is set here from `typed_`, because the connection below is made only
    // after the field is already filled.
    send_->setEnabled(AccountState::canSend(typed_.toStdString()));
    layout->addWidget(email_);
    layout->addWidget(send_);
    layout->addStretch(1);
    connect(email_, &QLineEdit::textChanged, this, [this](const QString& t) {
      typed_ = t;
      send_->setEnabled(AccountState::canSend(t.toStdString()));
    });
    connect(email_, &QLineEdit::returnPressed, this, [this] { send(); });
    connect(send_, &QAbstractButton::clicked, this, [this] { send(); });
    section_->add(line);
  }
  // An account message, if any, shows in either state, below the controls.
  if (const auto m = account_.message()) {
    message_ = new look::InkLabel(qs(*m), look::systemFont(11.5), look::Margin::ink3);
    message_->setWordWrap(true);
    message_->setContentsMargins(0, 0, 0, 6);
    section_->add(message_);
  }
  // A control that went with the state (Sign Out once signed out, the field once signed in, Send
  // while the address is incomplete) hands the focus to the state's first control.
  const bool kept = focus.giveBack(email_, "email") || focus.giveBack(send_, "send") ||
                    focus.giveBack(signOut_, "signOut");
  // The focus is moved only when a noted control had it and none of them could take it back.
  if (!kept && focus.held()) {
    if (QWidget* first = email_ ? static_cast<QWidget*>(email_) : signOut_) first->setFocus(Qt::OtherFocusReason);
  }
}

// ---- PronunciationSection ----

PronunciationSection::PronunciationSection(Prefs& prefs, std::function<void(const std::string&)> hear, QWidget* parent)
    : QWidget(parent), prefs_(prefs), read_(std::move(hear)) {
  section_ = new MSection("Words and names", this);
  bareColumn(this)->addWidget(section_);
  auto* note = new look::InkLabel("Teach Orvak a name or word once. Spell it the way it sounds.",
                                  look::systemFont(11.5), look::Margin::ink3);
  note->setWordWrap(true);
  note->setContentsMargins(0, 8, 0, 4);
  section_->add(note);
  // `rules_` holds only the rule rows, so `rebuildRules` can empty it without touching the note or
  // the form.
  rules_ = new QWidget;
  bareColumn(rules_);
  section_->add(rules_);

  auto* form = new QWidget;
  auto* line = controlLine(form);
  written_ = new QLineEdit;
  written_->setPlaceholderText("Word or name");
  written_->setAccessibleName("Word or name");
  written_->setFixedWidth(150);
  auto* soundsLike = new look::InkLabel("sounds like", look::systemFont(12), look::Margin::ink2);
  spoken_ = new QLineEdit;
  spoken_->setPlaceholderText("How to say it");
  spoken_->setAccessibleName("How to say it");
  spoken_->setFixedWidth(150);
  hear_ = new look::MarginButton("Hear", false);
  add_ = new look::MarginButton("Add", true);
  for (QWidget* w : std::initializer_list<QWidget*>{written_, soundsLike, spoken_, hear_, add_}) line->addWidget(w);
  line->addStretch(1);
  section_->add(form);

  auto addRule = [this] {
    // The fields are cleared only when the rule is accepted, so a rejected entry stays for
    // correcting. The stored change comes back through the observer and rebuilds the list.
    if (PronunciationRules::add(prefs_, written_->text().toStdString(), spoken_->text().toStdString())) {
      written_->clear();
      spoken_->clear();
    }
  };
  // Return adds only from the "how to say it" field; Return in the word field does nothing.
  connect(spoken_, &QLineEdit::returnPressed, this, addRule);
  connect(add_, &QAbstractButton::clicked, this, addRule);
  connect(hear_, &QAbstractButton::clicked, this, [this] {
    // `read_` may be empty, in which case Hear does nothing.
    if (read_) read_(PronunciationRules::hearForm(written_->text().toStdString(), spoken_->text().toStdString()));
  });
  // Each keystroke in either field re-evaluates whether Hear and Add are enabled.
  connect(written_, &QLineEdit::textChanged, this, [this] { follow(); });
  connect(spoken_, &QLineEdit::textChanged, this, [this] { follow(); });
  observer_ = prefs_.addObserver([this](Prefs::Setting s) {
    // Only the pronunciations setting rebuilds the rules; the form is left as it is.
    if (s == Prefs::Setting::pronunciations) rebuildRules();
  });
  // Run once at the start so the list and the buttons reflect the current state before any change.
  rebuildRules();
  follow();
}

PronunciationSection::~PronunciationSection() { prefs_.removeObserver(observer_); }

void PronunciationSection::follow() {
  const std::string w = written_->text().toStdString(), s = spoken_->text().toStdString();
  hear_->setEnabled(PronunciationRules::canHear(w, s));
  add_->setEnabled(PronunciationRules::valid(w, s));
}

// Lists every rule row in layout order; each stored rule gives exactly one row.
std::vector<MRow*> PronunciationSection::ruleRows() const {
  std::vector<MRow*> out;
  auto* layout = rules_->layout();
  for (int i = 0; i < layout->count(); ++i) {
    if (auto* r = dynamic_cast<MRow*>(layout->itemAt(i)->widget())) out.push_back(r);
  }
  return out;
}

void PronunciationSection::rebuildRules() {
  auto* layout = rules_->layout();
  // This is the same teardown as `MSection::clear`: each widget is hidden and detached now and
  // deleted later, since the clicked Remove button may be among them.
  while (auto* item = layout->takeAt(0)) {
    if (auto* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  for (const auto& rule : prefs_.pronunciations()) {
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* hearIt = new look::MarginButton("Hear It", false);
    auto* remove = new look::MarginButton("Remove", false);
    row->addWidget(hearIt);
    row->addWidget(remove);
    // The rule is captured by value, so the lambda still holds it after the list is rebuilt.
    connect(hearIt, &QAbstractButton::clicked, this, [this, rule] {
      if (read_) read_(PronunciationRules::hearRule(rule));
    });
    connect(remove, &QAbstractButton::clicked, this, [this, rule] { PronunciationRules::remove(prefs_, rule); });
    // MRow reparents the button box as its trailing control.
    layout->addWidget(new MRow(qs(rule.written), qs(PronunciationRules::caption(rule)), buttons));
  }
}

// ---- KeyRow and KeysTab ----

KeyRow::KeyRow(std::shared_ptr<Secrets> secrets, std::string provider, const QString& title, QWidget* parent)
    : QWidget(parent), secrets_(std::move(secrets)), provider_(std::move(provider)) {
  section_ = new MSection(title, this);
  bareColumn(this)->addWidget(section_);
  redraw();
}

// Rebuilds the whole section from the key's current source. `said_` is never cleared here, so the
// last outcome stays shown until a new one replaces it.
void KeyRow::redraw() {
  if (entry_) typed_ = entry_->text();
  // The control with the keyboard's focus gets it back once the row is built again.
  KeptFocus focus;
  focus.note(entry_, "entry");
  focus.note(save_, "save");
  focus.note(remove_, "remove");
  section_->clear();
  // `entry_`, `save_` and `status_` are always assigned again below; `remove_` and `message_` only
  // in some states, so they are nulled first.
  remove_ = nullptr;
  message_ = nullptr;
  // The source decides both the status text and whether Remove is offered.
  const auto source = secrets_->source(provider_);
  auto* status = new look::InkLabel(qs(KeyStatus::status(source)), look::systemFont(12.5), look::Margin::ink2);
  status_ = section_->addRow("Status", std::nullopt, status);

  auto* line = new QWidget;
  auto* layout = controlLine(line);
  entry_ = new QLineEdit(typed_);
  entry_->setEchoMode(QLineEdit::Password);
  entry_->setPlaceholderText("Paste a new key");
  entry_->setAccessibleName("New key");
  save_ = new look::MarginButton("Save", true);
  // As with the email field, the state is set from `typed_` because `textChanged` is connected
  // only afterwards.
  save_->setEnabled(!typed_.isEmpty());
  layout->addWidget(entry_, 1);
  layout->addWidget(save_);
  connect(entry_, &QLineEdit::textChanged, this, [this](const QString& t) {
    typed_ = t;
    save_->setEnabled(!t.isEmpty());
  });
  connect(save_, &QAbstractButton::clicked, this, [this] {
    // `save` returns an error message on failure and nothing on success.
    const auto failed = secrets_->save(provider_, entry_->text().toStdString());
    if (failed) {
      said_ = qs(*failed);
    } else {
      entry_->clear();  // the typed key is never kept once stored
      said_ = "Saved";
    }
    // `onChanged` is set by KeysTab and redraws this row too, which shows `said_`. Without it, the
    // message appears only on the next redraw.
    if (onChanged) onChanged();
  });
  if (KeyStatus::canRemove(source)) {
    remove_ = new look::MarginButton("Remove", false);
    layout->addWidget(remove_);
    connect(remove_, &QAbstractButton::clicked, this, [this] {
      secrets_->remove(provider_);
      // Removal reports nothing; the source read again tells whether the key is really gone.
      said_ = qs(KeyStatus::afterRemove(secrets_->source(provider_)));
      if (onChanged) onChanged();
    });
  }
  section_->add(line);
  if (!said_.isEmpty()) {
    message_ = new look::InkLabel(said_, look::systemFont(12), look::Margin::ink2);
    // A long refusal wraps inside the card instead of widening the page.
    message_->setWordWrap(true);
    message_->setContentsMargins(0, 0, 0, 8);
    section_->add(message_);
  }
  // A save that emptied the field leaves Save disabled, a removal takes Remove away: the field
  // takes the focus then.
  const bool kept =
      focus.giveBack(entry_, "entry") || focus.giveBack(save_, "save") || focus.giveBack(remove_, "remove");
  // The fallback is the field, which is always rebuilt, so it can always take the focus.
  if (!kept && focus.held()) entry_->setFocus(Qt::OtherFocusReason);
}

KeysTab::KeysTab(std::shared_ptr<Secrets> secrets, QWidget* parent) : QWidget(parent) {
  auto* column = bareColumn(this, 22);
  auto* note = new look::InkLabel("Voice service keys are stored in your login keyring and stay on this computer.",
                                  look::systemFont(12.5), look::Margin::ink2);
  note->setWordWrap(true);
  note->setContentsMargins(0, 12, 0, 0);
  column->addWidget(note);
  // Both rows share the one Secrets object.
  inworld_ = new KeyRow(secrets, "inworld", "Inworld");
  cartesia_ = new KeyRow(secrets, "cartesia", "Cartesia");
  column->addWidget(inworld_);
  column->addWidget(cartesia_);
  // One change counter for both rows: a save or removal in either redraws both.
  for (KeyRow* r : {inworld_, cartesia_}) {
    // Each save or removal bumps `tick_` and redraws both rows, so a change made through one row
    // shows in the other row's status as well.
    r->onChanged = [this] {
      ++tick_;
      inworld_->redraw();
      cartesia_->redraw();
    };
  }
}

}  // namespace orvak::views::settings
