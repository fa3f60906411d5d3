// KWin's fake input protocol (org_kde_kwin_fake_input, plasma-wayland-protocols' fake-input.xml):
// a Wayland client of the test's own that types keys and clicks as the seat's own devices would.
// KWin 6 offers the interface only to programs its desktop entries allow, or to every client when
// started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1, as the test desktop starts it.
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fake-input-client-protocol.h"
#include "tests/wayland/compositor_keyboard.h"

namespace orvak::test {

namespace {

// Keys come with keyboard_key, from the protocol's fourth version.
constexpr std::uint32_t kKeysSince = 4;

class KWinFakeInput final : public CompositorKeyboard {
 public:
  ~KWinFakeInput() override {
    if (input_ != nullptr) org_kde_kwin_fake_input_destroy(input_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (display_ != nullptr) wl_display_disconnect(display_);
  }

  bool connect(std::string& why) {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) {
      why = "no Wayland display";
      return false;
    }
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener listener{&KWinFakeInput::global, [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry_, &listener, this);
    if (wl_display_roundtrip(display_) < 0 || input_ == nullptr) {
      why = "the compositor offers no fake input of version " + std::to_string(kKeysSince) + " or later";
      return false;
    }
    org_kde_kwin_fake_input_authenticate(input_, "Orvak's tests", "typing keys and clicks into test windows");
    return settled();
  }

  bool key(unsigned evdevCode, bool down) override {
    org_kde_kwin_fake_input_keyboard_key(input_, evdevCode, down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                                 : WL_KEYBOARD_KEY_STATE_RELEASED);
    return settled();
  }

  bool keys(const std::vector<Key>& keys) override {
    for (const Key& k : keys) {
      org_kde_kwin_fake_input_keyboard_key(input_, k.evdevCode, k.down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                                       : WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    return settled();
  }

  bool clickAt(double x, double y) override {
    org_kde_kwin_fake_input_pointer_motion_absolute(input_, wl_fixed_from_double(x), wl_fixed_from_double(y));
    org_kde_kwin_fake_input_button(input_, kButtonLeft, WL_POINTER_BUTTON_STATE_PRESSED);
    org_kde_kwin_fake_input_button(input_, kButtonLeft, WL_POINTER_BUTTON_STATE_RELEASED);
    return settled();
  }

 private:
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* self = static_cast<KWinFakeInput*>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0 || version < kKeysSince) return;
    self->input_ = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, kKeysSince));
  }
  // A round trip: the compositor has handled every request sent before it.
  bool settled() { return wl_display_roundtrip(display_) >= 0; }

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  org_kde_kwin_fake_input* input_ = nullptr;
};

}  // namespace

std::unique_ptr<CompositorKeyboard> openKWinFakeInput(std::string& why) {
  auto input = std::make_unique<KWinFakeInput>();
  if (!input->connect(why)) return nullptr;
  return input;
}

}  // namespace orvak::test
