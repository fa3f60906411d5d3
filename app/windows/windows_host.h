// What the window manager and the windows it makes use of the application controller. The
// controller's adapter (app/controller/controller_host.h) answers for the running application;
// tests answer with doubles.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/hotkey/hotkey_tester.h"
#include "app/prefs.h"
#include "app/system/permissions.h"
#include "core/base/observers.h"
#include "core/library/notes_store.h"
#include "core/speech/read_timing.h"
#include "platform/notify.h"
#include "platform/synth.h"
#include "platform/workspace.h"
#include "speech/inworld_shared.h"
#include "speech/secrets.h"
#include "speech/vendor.h"

namespace orvak {

class Account;
class LibraryService;
class VoiceCatalog;

class WindowsHost {
 public:
  virtual ~WindowsHost() = default;
  virtual Prefs& prefs() = 0;
  virtual Permissions& perms() = 0;
  virtual HotkeyTester& tester() = 0;
  // The notes database; none when it could not be opened.
  virtual std::shared_ptr<NotesStore> notesStore() = 0;
  // Where "orvak.notesChanged" and "orvak.focusAsk" are posted.
  virtual std::shared_ptr<platform::NotificationCenter> notifications() = 0;
  // The desktop's applications (the library opens where an item came from).
  virtual std::shared_ptr<platform::Workspace> workspace() = 0;
  // The service the library's questions go to; none: questions fail with a message.
  virtual std::shared_ptr<LibraryService> libraryService() = 0;
  // Brings the status menu up to date, when there is one.
  virtual void refreshMenu() = 0;
  // The last read that finished, for the settings' timing line; none before the first.
  virtual std::optional<ReadTiming> lastRead() const { return std::nullopt; }
  // The signed-in account's e-mail; none without account information.
  virtual std::optional<std::string> signedInEmail() const { return std::nullopt; }
  // The library's "Listen": reads `text` aloud as a read of its own, stopping one under way.
  virtual void readText(const std::string& text) = 0;
  // A test read from the settings ("Hear It", "Play a Sample"): `text` read with the source
  // "test", stopping a read under way.
  virtual void testRead(const std::string& text) { readText(text); }
  // Whether a read is under way, stopping it, and hearing of its changes (one starts or ends).
  virtual bool reading() const { return false; }
  virtual void stopReading() {}
  virtual Observers<>::Subscription observeReading(std::function<void()>) { return {}; }
  // The application's account client; none where there is no service client.
  virtual std::shared_ptr<Account> account() { return nullptr; }
  // The on-device voice's synthesizer, whose voices the settings offer; none: no voices.
  virtual std::shared_ptr<platform::Synth> synth() { return nullptr; }
  // The natural voices the settings list and preview; none: no list, and nothing fetched is kept.
  virtual std::shared_ptr<VoiceCatalog> voiceCatalog() { return nullptr; }
  // The vendors' keys the settings show, save and remove. By default a set of its own over no
  // keychain: only the environment's keys are found, and none can be saved.
  virtual std::shared_ptr<Secrets> secrets() { return std::make_shared<Secrets>(nullptr); }
  // Whether a read with `vendor` can reach it now (the voice proxy or a stored key). By default
  // only the on-device voice, which needs neither.
  virtual bool canRead(Vendor vendor) const { return vendor == Vendor::onDevice; }
  // The natural voices the vendor listed when the reading voice warmed up; none by default.
  virtual std::vector<InworldVoice> naturalVoices() const { return {}; }
};

}  // namespace orvak
