// A first Orvak for the single-instance tests, run as a child of the test program: it owns the
// service, prints "busy", holds its main loop for the seconds given (as a loaded machine holds a
// process that is alive and answering its bus library's pings), then prints "opened: ARGS" for
// each handover it takes.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/single_instance.h"

namespace orvak::test {

inline constexpr const char* kBusyFirstFlag = "--busy-first";

inline int runBusyFirst(const std::string& service, double seconds) {
  shell::SingleInstance first(service, {}, [](const std::vector<std::string>& args) {
    std::string line = "opened:";
    for (const auto& a : args) line += " " + a;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  if (first.role() != shell::SingleInstance::Role::first) return 2;
  QTimer::singleShot(0, [seconds] {
    std::printf("busy\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  });
  return QCoreApplication::exec();
}

}  // namespace orvak::test
