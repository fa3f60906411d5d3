// Starting LibreOffice beside a desktop test: a fresh user profile that opens straight into the
// document, its GTK 3 interface (which puts it on the accessibility bus), and the process that
// shows the document's window.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/desktop/child_process.h"
#include "tests/desktop/reading_checks.h"

namespace orvak::test {

inline const std::filesystem::path kOfficeFixtures = std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents";

// A home folder whose LibreOffice profile shows no first-start dialog and no tip of the day, with
// copies of `documents` (from the fixture folder) in it.
std::filesystem::path freshOfficeHome(const std::string& name, const std::vector<std::string>& documents);

// The launcher opening `document` of `home` (it starts LibreOffice's own process, or hands the
// document to the one already running with the same profile).
std::unique_ptr<ChildProcess> openInOffice(const std::filesystem::path& home, const std::string& document);

// The process running LibreOffice's executable among the descendants of `launcher`; none yet.
std::optional<pid_t> officeProcess(pid_t launcher);

// The reader of the LibreOffice `launcher` started, once its process shows a window (bounded);
// none when it never did.
std::unique_ptr<ProgramReader> officeReader(pid_t launcher, const std::string& bundleId);

}  // namespace orvak::test
