// Mail clients that show a message's header as lines of text above its body, read through the
// AT-SPI backend as a double tap reads them: Claws Mail (GTK 3) and Sylpheed (GTK 2), each showing
// a mail of a local mailbox in its main window. A mail is read as a mail: its subject, then its
// sender's name, then its body whole, and nothing of the addresses or the date.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/page/reading_profile.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

const std::string kSubject = "The lamp on the north pier";
const std::string kBody =
    "The lamp on the north pier was relit last night after three weeks in the dark. The keepers climbed the tower "
    "at dusk and trimmed the wick before the first boats came in.\n\n"
    "Fishing crews had asked for a brighter beam for years, and the harbour board finally agreed to pay for a new "
    "lens that will be fitted in the spring.\n";

struct Client {
  std::string program;
  // Its configuration folder in the home: both keep the same files there (Claws Mail began as
  // Sylpheed's branch).
  std::string configDir;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
};

// A home with one account and a local mailbox of one mail, in the client's configuration: no
// first-run wizard, and the inbox open on the mail.
fs::path homeWithOneMail(const Client& client) {
  const fs::path home = test::freshDir(client.program + "-home");
  const fs::path mailbox = home / "Mail";
  for (const char* folder : {"inbox", "sent", "draft", "queue", "trash"}) fs::create_directories(mailbox / folder);
  std::ofstream(mailbox / "inbox/1") << "From: Mara Quill <mara@example.org>\n"
                                        "To: reader@example.org\n"
                                        "Date: Mon, 03 Jun 2024 09:00:00 +0000\n"
                                        "Subject: "
                                     << kSubject
                                     << "\n"
                                        "Message-ID: <lamp1@example.org>\n"
                                        "MIME-Version: 1.0\n"
                                        "Content-Type: text/plain; charset=UTF-8\n\n"
                                     << test::filledTo72Columns(kBody);
  const fs::path config = home / client.configDir;
  fs::create_directories(config);
  std::ofstream(config / "folderlist.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<folderlist>\n"
                                              "<folder type=\"mh\" name=\"Mailbox\" path=\""
                                           << mailbox.string()
                                           << "\">\n"
                                              "<folderitem type=\"inbox\" name=\"inbox\" path=\"inbox\" />\n"
                                              "<folderitem type=\"outbox\" name=\"sent\" path=\"sent\" />\n"
                                              "<folderitem type=\"draft\" name=\"draft\" path=\"draft\" />\n"
                                              "<folderitem type=\"queue\" name=\"queue\" path=\"queue\" />\n"
                                              "<folderitem type=\"trash\" name=\"trash\" path=\"trash\" />\n"
                                              "</folder>\n</folderlist>\n";
  std::ofstream(config / "accountrc") << "[Account: 1]\naccount_name=reader@example.org\nis_default=1\nname=Reader\n"
                                         "address=reader@example.org\nprotocol=0\nreceive_server=localhost\n"
                                         "smtp_server=localhost\nuser_id=reader\n";
  // Sylpheed's: the inbox opened at start, on its first unread mail.
  std::ofstream(config / "sylpheedrc") << "[Common]\nopen_inbox_on_startup=1\nopen_unread_on_enter=1\n";
  return home;
}

void expectTheMailRead(const Client& client) {
  const fs::path home = homeWithOneMail(client);
  std::vector<std::string> argv{client.program};
  argv.insert(argv.end(), client.arguments.begin(), client.arguments.end());
  auto env = test::homeEnvironment(home);
  env.insert(env.end(), client.environment.begin(), client.environment.end());
  test::ChildProcess program(argv, env, true);
  test::ProgramReader reader(program.pid(), client.program);
  ASSERT_TRUE(reader.ready()) << client.program << " never came to the front";

  std::string last;
  // The client shows the mail once it has scanned its mailbox: read once the body's last words are.
  const auto read = reader.captureUntil(
      [](const Capture& c) { return c.clean.text.find("fitted in the spring") != std::string::npos; }, 60, &last);
  ASSERT_TRUE(read) << "the mail was never read; last read:\n" << last;
  EXPECT_EQ(read->profile->name, "mail");
  const std::string& text = read->clean.text;
  EXPECT_TRUE(text.starts_with(kSubject + "\n\nMara Quill\n\n")) << text;
  for (const char* never : {"@", "2024", "reader", "From:", "To:", "Subject:"}) {
    EXPECT_EQ(text.find(never), std::string::npos) << never << " read in:\n" << text;
  }
  // The body whole, each of its paragraphs' lines joined as written.
  EXPECT_TRUE(test::sentencesMissing(text, test::spokenSentencesOf(test::filledTo72Columns(kBody))).empty()) << text;
  EXPECT_FALSE(program.exited());
}

TEST(MailClients, ClawsMailReadsAMailAsAMail) {
  expectTheMailRead({"claws-mail", ".claws-mail", {"--select", "#mh/Mailbox/inbox/1"}, {}});
}

// GTK 2 programs load the accessibility bridge as modules, which a Debian X session names for every
// program it starts (/etc/X11/Xsession.d/90atk-adaptor).
TEST(MailClients, SylpheedReadsAMailAsAMail) {
  expectTheMailRead({"sylpheed", ".sylpheed-2.0", {}, {"GTK_MODULES=gail:atk-bridge"}});
}

}  // namespace
}  // namespace orvak
