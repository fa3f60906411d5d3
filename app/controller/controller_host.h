// The hosts the windows and the status menu talk to, built from the parts they serve rather than
// from the controller: the controller hands each one the parts and, for what only it does
// (starting a read, refreshing the menu, its windows), closures that hold it weakly. The windows
// and the menu are the controller's, so the parts outlive every host; a closure queued before
// the controller went still finds nothing to do.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/capture/capturer.h"
#include "app/controller/app_services.h"
#include "app/controller/notices.h"
#include "app/controller/read_session.h"
#include "app/controller/voice_wiring.h"
#include "app/hotkey/hotkey_tester.h"
#include "app/menu/status_menu.h"
#include "app/prefs.h"
#include "app/system/permissions.h"
#include "app/windows/windows_host.h"
#include "core/library/notes_store.h"
#include "platform/ax_fwd.h"
#include "platform/notify.h"
#include "platform/synth.h"
#include "platform/workspace.h"
#include "speech/engine_factory.h"
#include "speech/secrets.h"
#include "speech/vendor.h"

namespace orvak {

struct HostParts {
  std::shared_ptr<Prefs> prefs;
  std::shared_ptr<Permissions> perms;
  std::shared_ptr<HotkeyTester> tester;
  std::shared_ptr<NotesStore> notes;  // none when the database could not be opened
  std::shared_ptr<platform::NotificationCenter> notifications;
  std::shared_ptr<platform::Workspace> workspace;
  std::shared_ptr<ax::System> ax;
  std::shared_ptr<AccountClient> account;
  std::shared_ptr<platform::Synth> synth;  // the on-device voice's; none: it has no voices
  std::shared_ptr<Secrets> secrets;         // the keys the settings show, save and remove
  std::shared_ptr<EngineFactory> engines;   // which voices can read, and the natural voices listed
  std::shared_ptr<VoiceCatalog> voices;
  std::shared_ptr<ReadSession> read;
  std::shared_ptr<Capturer> capturer;
  std::shared_ptr<Notices> notices;
  std::shared_ptr<VoiceWiring> voice;
  // Starts a read (or, from the hotkey or the menu, stops the one under way); `text` reads that
  // text instead of a window.
  std::function<void(const std::string& source, double eventLagMs, const ReadOptions& opts,
                     std::optional<std::string> text, std::optional<Vendor> vendor)>
      trigger;
  std::function<void()> refreshMenu;
  // Subscribes to every start and end of a read.
  std::function<Observers<>::Subscription(std::function<void()>)> observeRead;
  std::function<Windows*()> windows;  // none before the windows are made or after the controller
};

class ControllerHost final : public WindowsHost {
 public:
  explicit ControllerHost(HostParts parts) : parts_(std::move(parts)) {}
  Prefs& prefs() override { return *parts_.prefs; }
  Permissions& perms() override { return *parts_.perms; }
  HotkeyTester& tester() override { return *parts_.tester; }
  std::shared_ptr<NotesStore> notesStore() override { return parts_.notes; }
  std::shared_ptr<platform::NotificationCenter> notifications() override { return parts_.notifications; }
  std::shared_ptr<platform::Workspace> workspace() override { return parts_.workspace; }
  std::shared_ptr<LibraryService> libraryService() override;
  std::optional<ReadTiming> lastRead() const override { return parts_.read->lastRead(); }
  std::optional<std::string> signedInEmail() const override;
  void refreshMenu() override;
  void readText(const std::string& text) override;
  void testRead(const std::string& text) override;
  bool reading() const override { return parts_.read->player() != nullptr; }
  void stopReading() override;
  Observers<>::Subscription observeReading(std::function<void()> observer) override {
    return parts_.observeRead ? parts_.observeRead(std::move(observer)) : Observers<>::Subscription{};
  }
  std::shared_ptr<Account> account() override;
  std::shared_ptr<platform::Synth> synth() override { return parts_.synth; }
  std::shared_ptr<Secrets> secrets() override { return parts_.secrets; }
  bool canRead(Vendor vendor) const override { return parts_.engines->canRead(vendor); }
  std::vector<InworldVoice> naturalVoices() const override { return parts_.engines->naturalVoices(); }
  std::shared_ptr<VoiceCatalog> voiceCatalog() override { return parts_.voices; }

 private:
  HostParts parts_;
};

// The status menu's host. Opening files, the feedback form and quitting are the shell's: it hands
// them in.
class ControllerMenuHost final : public MenuHost {
 public:
  ControllerMenuHost(HostParts parts, MenuHooks hooks) : parts_(std::move(parts)), hooks_(std::move(hooks)) {}
  menu::Snapshot snapshot() override;
  Prefs& prefs() override { return *parts_.prefs; }
  Windows& windows() override { return *parts_.windows(); }
  void trigger(const std::string& source, double eventLagMs, const ReadOptions& opts) override {
    if (parts_.trigger) parts_.trigger(source, eventLagMs, opts, std::nullopt, std::nullopt);
  }
  void control(const std::string& what) override;
  void post(const std::string& name) override;
  void open(const std::filesystem::path& path) override {
    if (hooks_.open) hooks_.open(path);
  }
  void feedback() override;
  // The signed-in account's e-mail, which the feedback form starts with.
  std::optional<std::string> signedInEmail() const;
  void quit() override {
    if (hooks_.quit) hooks_.quit();
  }

 private:
  HostParts parts_;
  MenuHooks hooks_;
};

}  // namespace orvak
