#include "speech/net/net_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace orvak::net {

struct NetThread::Core {
  std::mutex mutex;
  std::condition_variable cv;
  bool started = false;
  bool stopping = false;
  QObject* context = nullptr;
  QEventLoop* loop = nullptr;
  std::atomic<std::thread::id> id{};
};

namespace {

// The application object made for programs that have none; it lives as long as the shared thread.
std::unique_ptr<QCoreApplication> ensureApplication() {
  if (QCoreApplication::instance() != nullptr) return nullptr;
  static int argc = 1;
  static char name[] = "orvak";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QCoreApplication>(argc, argv);
}

std::atomic<bool>& sharedMade() {
  static std::atomic<bool> made{false};
  return made;
}

}  // namespace

NetThread& NetThread::shared() {
  // Never deleted: engines still holding it after `stopShared` find it stopped, not gone.
  static auto* instance = [] {
    auto* made = new NetThread("orvak.network", true);
    sharedMade() = true;
    return made;
  }();
  return *instance;
}

void NetThread::stopShared() {
  if (sharedMade()) shared().stop();
}

// Every other thread relies on the shared one for the application object, which must outlive it.
NetThread::NetThread(std::string name) : NetThread((shared(), std::move(name)), false) {}

NetThread::NetThread(std::string name, bool isShared) : core_(std::make_shared<Core>()) {
  thread_ = std::thread([core = core_, isShared, name] {
    // A std::thread rather than a QThread: making a QThread object on the caller's thread would
    // make that thread Qt's main thread, and the application object below would then be "not
    // created in the main thread".
    auto app = isShared ? ensureApplication() : nullptr;
    QThread::currentThread()->setObjectName(QString::fromStdString(name));
    {
      QObject context;
      QEventLoop loop;
      {
        std::lock_guard lock(core->mutex);
        core->context = &context;
        core->loop = &loop;
        core->id = std::this_thread::get_id();
        core->started = true;
      }
      core->cv.notify_all();
      loop.exec();
      std::lock_guard lock(core->mutex);
      core->context = nullptr;
      core->loop = nullptr;
      // Children (servers, sockets, sessions with their replies) are destroyed here, on their own
      // thread, while the application object still exists.
    }
    // Its destruction waits for Qt's host lookups still running, while their manager is whole.
    app.reset();
  });
  std::unique_lock lock(core_->mutex);
  core_->cv.wait(lock, [&] { return core_->started; });
}

NetThread::~NetThread() { stop(); }

void NetThread::stop() {
  post([core = core_] {
    std::lock_guard lock(core->mutex);
    core->stopping = true;  // nothing posted from now on would ever run
    if (core->loop != nullptr) core->loop->quit();
  });
  if (!thread_.joinable()) return;  // stopped before
  if (isCurrent()) {
    thread_.detach();  // stopped from one of its own tasks: it ends by itself
  } else {
    thread_.join();
  }
}

bool NetThread::post(std::function<void()> task) {
  std::lock_guard lock(core_->mutex);
  if (core_->context == nullptr || core_->stopping) return false;
  QMetaObject::invokeMethod(core_->context, std::move(task), Qt::QueuedConnection);
  return true;
}

void NetThread::run(const std::function<void()>& task) {
  if (isCurrent()) {
    task();
    return;
  }
  struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  // Signals when the posted task is gone, whether it ran or was dropped unrun by a stop that
  // overtook it: a caller never waits for a task that will not come.
  struct Release {
    explicit Release(std::shared_ptr<Waiter> waiter) : w(std::move(waiter)) {}
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;
    std::shared_ptr<Waiter> w;
    ~Release() {
      std::lock_guard lock(w->m);
      w->done = true;
      w->cv.notify_all();
    }
  };
  auto waiter = std::make_shared<Waiter>();
  {
    auto release = std::make_shared<Release>(waiter);
    if (!post([&task, release] { task(); })) return;
  }
  std::unique_lock lock(waiter->m);
  waiter->cv.wait(lock, [&] { return waiter->done; });
}

bool NetThread::isCurrent() const { return core_->id.load() == std::this_thread::get_id(); }

QObject* NetThread::context() const {
  std::lock_guard lock(core_->mutex);
  return core_->context;
}

}  // namespace orvak::net
