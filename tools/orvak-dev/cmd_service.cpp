// The maker's service from the workbench: a fake one to run on this machine, single calls through
// the account client's request path, a streamed question, the voice list and a voice's sample.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "app/account/account.h"
#include "app/voice_catalog/account_voice_source.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/read_file.h"
#include "tools/fake_service/fake_service.h"
#include "tools/orvak-dev/commands.h"
#include "tools/orvak-dev/desktop_secrets.h"
#include "tools/orvak-dev/options.h"

namespace orvak::dev {

namespace {

// Usage text carried by every UsageError that the call, voices and sample subcommands throw for a
// wrong argument count, and by runService when no subcommand is given.
constexpr const char* kServiceUsage = "service call METHOD PATH [JSON] [--auth] | voices | sample ID OUT";

// Prints three renderings of the same failure, one per line: the account module's text for it,
// then Account::describe and Account::explain.
void printFailure(const Account::Failure& f) {
  std::printf("failure: %s\ndescribe: %s\nexplain: %s\n", account::failureText(f).c_str(), Account::describe(f).c_str(),
              Account::explain(f).c_str());
}

// Takes "--auth" out wherever it stands, so it may come before, between or after the positional
// words. For "call POST /x {\"a\":1} --auth", plain is POST, /x and the JSON, and auth is true.
int serviceCall(const Args& args) {
  Args plain;
  bool auth = false;
  for (const auto& a : args) {
    if (a == "--auth") {
      auth = true;
    } else {
      plain.push_back(a);
    }
  }
  // Only METHOD PATH or METHOD PATH JSON is accepted; a lone "--auth" or a fourth word is a usage
  // error.
  if (plain.size() < 2 || plain.size() > 3) throw UsageError(kServiceUsage);
  std::optional<json::Json> body;
  // With only two words the body stays empty and the call goes out without one.
  if (plain.size() == 3) body = json::parse(plain[2]);
  // These bounds are passed to the call, and their deadline also sets how long the main loop is
  // run below.
  constexpr account::Bounds kBounds = account::bounds::kAccount;
  // Filled by the completion callback; the main loop runs until it holds a result.
  std::optional<Account::Result<json::Json>> got;
  const auto account = Account::make(desktopSecrets(), platform::Defaults::openStandard());
  account->call<json::Json>(plain[0], plain[1], body, auth, kBounds,
                            [&](Account::Result<json::Json> r) { got.emplace(std::move(r)); });
  // The loop waits five past the request's own deadline. A false return means no result came in
  // that time.
  if (!dispatch::mainloop::runUntil([&] { return got.has_value(); }, kBounds.deadline + 5)) {
    std::fprintf(stderr, "no answer\n");
    return 1;
  }
  // A Result that tests false holds a failure, which is printed instead of a value.
  if (!*got) {
    printFailure(got->failure());
    return 1;
  }
  std::printf("%s\n", json::dumpPretty(got->value()).c_str());
  return 0;
}

// Takes no arguments; it asks the account's voice source for the list and waits for it on the main
// loop.
int serviceVoices(const Args& args) {
  if (!args.empty()) throw UsageError(kServiceUsage);
  const auto account = Account::make(desktopSecrets(), platform::Defaults::openStandard());
  AccountVoiceSource source(*account);
  // The outer optional says whether the callback has run; the inner one is empty when the source
  // gave no list. Both cases end in "no voice list".
  std::optional<std::optional<VoiceCatalogList>> got;
  // The callback posts onto the main queue, so got is written on the thread running the loop that
  // tests it. The list is captured by copy, because the callback's own argument is gone once the
  // callback returns.
  source.voices(
      [&](std::optional<VoiceCatalogList> list) { dispatch::main().async([&got, list] { got.emplace(list); }); });
  // The return value is ignored: after a timeout got is still empty and the check below reports
  // it.
  dispatch::mainloop::runUntil([&] { return got.has_value(); }, AccountVoiceSource::kListBounds.deadline + 5);
  if (!got || !*got) {
    std::printf("no voice list from %s\n", account->base().c_str());
    return 1;
  }
  std::printf("%s\n", json::dumpPretty(json::Json(**got)).c_str());
  return 0;
}

// Takes a voice ID and an output path, fetches that voice's sample the same way as the voice list,
// and writes its raw bytes.
int serviceSample(const Args& args) {
  if (args.size() != 2) throw UsageError(kServiceUsage);
  const auto account = Account::make(desktopSecrets(), platform::Defaults::openStandard());
  AccountVoiceSource source(*account);
  std::optional<std::optional<std::vector<std::uint8_t>>> got;
  source.voiceSample(args[0], [&](std::optional<std::vector<std::uint8_t>> bytes) {
    dispatch::main().async([&got, bytes] { got.emplace(bytes); });
  });
  dispatch::mainloop::runUntil([&] { return got.has_value(); }, AccountVoiceSource::kSampleBounds.deadline + 5);
  if (!got || !*got) {
    std::printf("no sample of \"%s\" from %s\n", args[0].c_str(), account->base().c_str());
    return 1;
  }
  // trunc replaces any existing file at OUT.
  std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>((*got)->data()), static_cast<std::streamsize>((*got)->size()));
  // A failed open or a failed write leaves the stream in a failed state, so this one check covers
  // both.
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", args[1].c_str());
    return 1;
  }
  std::printf("%zu bytes written to %s\n", (*got)->size(), args[1].c_str());
  return 0;
}

}  // namespace

// The question is the first plain argument. --kind, --text and --title take values, and --before
// is a flag.
int runAsk(const Args& args) {
  const Options o(args, {"--kind", "--text", "--title"}, {"--before"}, 1);
  account::AskQuestion q;
  // Kind defaults to "ask"; any kind other than ask, summary or section is a usage error.
  q.kind = o.value("--kind").value_or("ask");
  if (q.kind != "ask" && q.kind != "summary" && q.kind != "section") throw UsageError("--kind ask|summary|section");
  q.question = o.plain()[0];
  // An unreadable --text file stops the command with exit 1 before any account is made.
  if (auto file = o.value("--text")) {
    auto text = readWholeFile(*file);
    if (!text) {
      std::fprintf(stderr, "cannot read %s\n", file->c_str());
      return 1;
    }
    q.text = *text;
  }
  q.title = o.value("--title").value_or("");
  q.before = o.flag("--before");
  const auto account = Account::make(desktopSecrets(), platform::Defaults::openStandard());
  std::optional<Account::Result<Account::AskReply>> got;
  // Each streamed piece is printed and flushed at once, so pieces show as they arrive even when
  // stdout is a pipe. The final reply lands in got.
  account->askStream(
      q,
      [](const std::string& piece) {
        std::printf("piece: %s\n", piece.c_str());
        std::fflush(stdout);
      },
      [&](Account::Result<Account::AskReply> r) { got.emplace(std::move(r)); });
  // On a timeout it exits 1 without printing anything.
  if (!dispatch::mainloop::runUntil([&] { return got.has_value(); }, account->askBounds.deadline + 5)) return 1;
  if (!*got) {
    printFailure(got->failure());
    return 1;
  }
  const auto& reply = got->value();
  std::printf("answer: %s\n", reply.answer.c_str());
  // Actions print as compact JSON, or "none" when the reply has none.
  std::printf("actions: %s\n", reply.actions ? json::dump(json::Json(*reply.actions)).c_str() : "none");
  // refused has three states: absent prints "none", otherwise "true" or "false".
  std::printf("refused: %s\n", reply.refused ? (*reply.refused ? "true" : "false") : "none");
  return 0;
}

// The first word picks the subcommand, and the remaining words are passed on to it.
int runService(const Args& args) {
  if (args.empty()) throw UsageError(kServiceUsage);
  const Args rest(args.begin() + 1, args.end());
  if (args[0] == "call") return serviceCall(rest);
  if (args[0] == "voices") return serviceVoices(rest);
  if (args[0] == "sample") return serviceSample(rest);
  throw UsageError("unknown service command \"" + args[0] + "\"");
}

int runFakeService(const Args& args) {
  const Options o(args, {"--port", "--fail"}, {}, 0);
  // Port stays 0 without --port. The address actually in use is printed from service.base() below.
  int port = 0;
  if (auto p = o.number("--port")) port = static_cast<int>(*p);
  fake::FakeService service(port);
  if (!service.listening()) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  if (auto f = o.value("--fail")) {
    // Splits at the last '=', so "/v1/ask=503" gives path "/v1/ask" and status 503. A STATUS that
    // is not a number makes std::stoi throw.
    const auto eq = f->rfind('=');
    if (eq == std::string::npos) throw UsageError("--fail PATH=STATUS");
    service.fail(f->substr(0, eq), std::stoi(f->substr(eq + 1)));
  }
  // Each event line is flushed as it comes, so a piped log keeps pace with the requests.
  service.onEvent([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  std::printf("fake service on %s\n", service.base().c_str());
  std::printf("point Orvak at it: orvak-dev defaults write apiBase -string %s\n", service.base().c_str());
  std::printf("(and back: orvak-dev defaults delete apiBase)\n");
  std::fflush(stdout);
  // Never returns; the service keeps answering until the process is interrupted.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));  // until interrupted
}

}  // namespace orvak::dev
