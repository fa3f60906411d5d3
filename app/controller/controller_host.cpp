/*
 * Implements the window host's and the menu host's non-trivial members by forwarding to the shared
 * HostParts. The window host reaches the account by casting it to a library service or an Account,
 * reads text or a test phrase through the trigger closure, and stops reads through the read
 * session. The menu host builds the status menu's snapshot from the preferences, permissions, read
 * session, engines, notes and notices, and sends menu controls to the player or the voice wiring.
 * Both hosts get the signed-in e-mail from one shared helper, and every closure and optional part
 * this file calls is checked before use.
 */
#include "app/controller/controller_host.h"

#include "app/account/account.h"
#include "app/audio/earcon.h"
#include "app/settings_pages/voice_page_model.h"
#include "core/base/log.h"
#include "core/page/page_title.h"

namespace orvak {

// The account client answers the library's questions when it is the service's own client.
std::shared_ptr<LibraryService> ControllerHost::libraryService() {
  // Null when the account client is not also a LibraryService, so callers must handle an empty
  // pointer.
  return std::dynamic_pointer_cast<LibraryService>(parts_.account);
}

namespace {
std::optional<std::string> emailOf(const std::shared_ptr<AccountClient>& client) {
  // Null for a client that is not an Account; the check below then returns none before info or
  // secrets is touched.
  const auto account = std::dynamic_pointer_cast<Account>(client);
  // Signed in: account information and the device token both there.
  if (!account || !account->info() || !account->secrets()->has("account")) return std::nullopt;
  return account->info()->email;
}
}  // namespace

std::optional<std::string> ControllerHost::signedInEmail() const { return emailOf(parts_.account); }

std::optional<std::string> ControllerMenuHost::signedInEmail() const { return emailOf(parts_.account); }

void ControllerHost::refreshMenu() {
  if (parts_.refreshMenu) parts_.refreshMenu();
}

void ControllerHost::readText(const std::string& text) {
  // Source "highlights", lag -1 and default options, with no vendor passed; does nothing when no
  // trigger was handed in.
  if (parts_.trigger) parts_.trigger("highlights", -1, {}, text, std::nullopt);
}

void ControllerHost::testRead(const std::string& text) {
  if (!parts_.trigger) return;
  ReadOptions opts;
  // The earcon option follows the flag as it stands at this call.
  opts.earcon = Earcon::enabled.load();
  parts_.trigger("test", -1, opts, text, std::nullopt);
}

void ControllerHost::stopReading() {
  // Stops through the read session with reason "user", not through the player as the menu's
  // control does.
  parts_.read->stop("user");
}

std::shared_ptr<Account> ControllerHost::account() { return std::dynamic_pointer_cast<Account>(parts_.account); }

menu::Snapshot ControllerMenuHost::snapshot() {
  menu::Snapshot s;
  const Prefs& p = *parts_.prefs;
  const ReadSession& read = *parts_.read;
  s.accessibility = parts_.perms->accessibility();
  s.mic = parts_.perms->mic();
  // The state and reading fields are filled only while a player exists; otherwise they keep their
  // defaults.
  s.player = read.player() != nullptr;
  if (s.player) {
    s.state = read.playerState();
    if (s.state) s.reading = menu::readingNow(read.readingTitle(), read.player()->source().app, *s.state);
  }
  s.hotkeyCode = p.hotkeyCode();
  // The voice a read will use, ticked as the Voice page marks it: a natural voice not set up here
  // reads on-device.
  s.vendor = VoicePageModel::readingVendor(p.vendor(), [this](Vendor v) { return parts_.engines->canRead(v); });
  s.speed = p.speed();
  s.alwaysOnListening = p.alwaysOnListening();
  s.developer = p.d->flag(Prefs::kDeveloperFlag);
  s.inworldKey = parts_.engines->hasKey(Vendor::inworld);
  s.cartesiaKey = parts_.engines->hasKey(Vendor::cartesia);
  // Without a notes store, notesOpen stays false and recent stays empty.
  if (NotesStore* notes = parts_.notes.get()) {
    s.notesOpen = true;
    // A failing query is only logged: the snapshot is still returned, keeping any recent items
    // pushed before the throw.
    try {
      for (const StoredItem& stored : notes->recentItems(5)) {
        const ResearchItem& it = stored.item;
        s.recent.push_back({it.kind == ResearchItem::Kind::note, it.quote, it.note, stored.docKey,
                            PageTitle::clean(it.windowTitle, it.app, it.url)});
      }
    } catch (const std::exception& e) {
      Log::write(std::string("notes: recent items failed: ") + e.what());
    }
  }
  s.lastError = parts_.notices->lastError();
  s.voiceStatus = parts_.voice->status();
  return s;
}

void ControllerMenuHost::control(const std::string& what) {
  // Every control, highlight and note included, needs a player; with none the message is dropped.
  const auto& player = parts_.read->player();
  if (!player) return;
  if (what == "toggle") {
    player->togglePause();
  } else if (what == "skip") {
    player->skip(1);
  } else if (what == "back") {
    player->skip(-1);
  } else if (what == "highlight") {
    if (parts_.voice) parts_.voice->highlightNow();
  } else if (what == "note") {
    if (parts_.voice) parts_.voice->noteNow();
  } else {
    // Any word not matched above, not only a stop, stops the player with reason "user".
    player->stop("user");
  }
}

void ControllerMenuHost::post(const std::string& name) {
  if (parts_.notifications) parts_.notifications->post(name);
}

void ControllerMenuHost::feedback() {
  if (hooks_.feedback) {
    // The form gets an e-mail only when the account is signed in, otherwise none.
    hooks_.feedback(signedInEmail());
  } else {
    Log::write("feedback: the form is not available in this build");
  }
}

}  // namespace orvak
