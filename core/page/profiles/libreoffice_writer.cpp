// LibreOffice Writer.
#include "core/page/app_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {
constexpr std::string_view kWriter[] = {"libreoffice-writer", "org.libreoffice.LibreOffice.writer"};
}  // namespace

extern constinit const Rule kLibreOfficeWriter = {
    [] {
      ReadingProfile p;
      p.name = "libreoffice-writer";
      p.family = ProgramFamily::documentEditor;
      return p;
    }(),
    [](const ProgramFacts& f) {
      return AppIds::isOneOf(f.desktopId, kWriter) || f.executable == "soffice.bin";
    }};

}  // namespace orvak::profiles
