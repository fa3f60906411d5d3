// The whole screen as the compositor of a Wayland desktop draws it, Wayland and X11 windows
// together: what the user sees of a read there. X's own screenshot would hold only XWayland's
// windows. KDE's compositor hands the picture over through its ScreenShot2 interface, writing the
// pixels into a pipe; GNOME's gives pictures only through a screen cast, which is not done here.
#include <fcntl.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusUnixFileDescriptor>
#include <QtGui/QImage>
#include <cstdio>
#include <string>
#include <thread>

#include "tools/orvak-dev/commands.h"

namespace orvak::dev {

namespace {

// Reads the pipe to its end (the compositor closes it once every pixel is written).
QByteArray readAll(int fd) {
  QByteArray data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      data.append(buffer, n);
    } else if (n == 0 || errno != EINTR) {
      return data;
    }
  }
}

}  // namespace

int runScreen(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: orvak-dev screen OUT.png\n");
    return 2;
  }
  int argc = 1;
  char name[] = "orvak-dev";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return 1;
  auto message = QDBusMessage::createMethodCall("org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                                                "CaptureActiveScreen");
  message << QVariantMap{{"include-cursor", false}, {"native-resolution", true}}
          << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
  // The compositor may write before it answers: the pipe is read meanwhile, or both wait on a full
  // pipe.
  QByteArray pixels;
  std::thread reader([&] { pixels = readAll(fds[0]); });
  const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
  // Our copy of the write end goes (the message holds its own, gone with the message); the
  // compositor's copy goes once it has written everything, which ends the read.
  message = QDBusMessage();
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    std::fprintf(stderr, "orvak-dev screen: the compositor gave no picture (KDE's kwin only): %s\n",
                 reply.errorMessage().toStdString().c_str());
    return 1;
  }
  const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().front());
  const int width = results.value("width").toInt();
  const int height = results.value("height").toInt();
  const int stride = results.value("stride").toInt();
  const auto format = static_cast<QImage::Format>(results.value("format").toInt());
  if (width <= 0 || height <= 0 || stride < width || pixels.size() < qsizetype(stride) * height) {
    std::fprintf(stderr, "orvak-dev screen: the compositor's picture is incomplete (%d x %d, %lld bytes)\n", width,
                 height, static_cast<long long>(pixels.size()));
    return 1;
  }
  const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), width, height, stride, format);
  if (!image.save(QString::fromStdString(args[0]), "PNG")) {
    std::fprintf(stderr, "orvak-dev screen: cannot write %s\n", args[0].c_str());
    return 1;
  }
  std::printf("%s %dx%d\n", args[0].c_str(), width, height);
  return 0;
}

}  // namespace orvak::dev
