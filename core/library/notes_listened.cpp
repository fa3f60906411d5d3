// The listened history: one row per page and stretch of listening, listens of the same page
// less than 30 minutes apart merged into one.
#include "core/library/notes_store.h"
#include "core/library/position_store.h"
#include "core/page/page_title.h"
#include "core/text/text.h"

namespace orvak {

namespace {

// Listens shorter than this many seconds are not recorded at all.
constexpr double kMinimumListen = 3;
// Thirty minutes in seconds: a listen whose page already has a row with `last` after `at` minus
// this window adds to that row instead of starting a new one.
constexpr double kMergeWindow = 1800;
// The stopped_at text is cut to this many graphemes.
constexpr std::int32_t kStoppedAtChars = 200;

}  // namespace

// Example: a 60-second listen at 10000 inserts started 9940, last 10000; another of the same page
// at 11000 finds last 10000 > 9200 and updates that row to last 11000, seconds 120.
void NotesStore::recordListen(std::string_view app, std::string_view givenTitle, const std::optional<std::string>& url,
                              double seconds, double progress, std::string_view stoppedAt, bool finished,
                              const std::optional<std::string>& pageText, Date at) {
  // Written as a negated comparison so that a NaN, for which every comparison is false, also
  // returns here.
  if (!(seconds >= kMinimumListen)) return;  // NaN included
  const std::string title = PageTitle::bounded(givenTitle);
  std::optional<std::string_view> urlView;
  if (url) urlView = *url;
  // Unlike docKeyFor for items, the fallback key here carries the title as well as the app.
  const std::string docKey =
      PositionStore::key(urlView, app, title).value_or(std::string(app) + "|" + std::string(title));

  // The page text is stored before the merge check, so it is kept whether this listen inserts or
  // merges.
  if (pageText) storePageText(docKey, title, app, url, text::graphemePrefix(*pageText, pageTextCap), at);

  std::optional<std::int64_t> recent;
  {
    const SqlValue values[] = {docKey, at.sinceEpoch - kMergeWindow};
    std::lock_guard guard(lock_);
    withStatement("SELECT id FROM listened WHERE doc_key = ? AND last > ? ORDER BY last DESC LIMIT 1", values,
                  [&](SqlStatement& st) {
                    if (st.nextRow()) recent = st.integer(0);
                  });
  }
  // A finished listen keeps no stopping point.
  const std::string stopped = finished ? std::string() : std::string(text::graphemePrefix(stoppedAt, kStoppedAtChars));
  const int finishedFlag = finished ? 1 : 0;
  if (!recent) {
    tryWrite(
        "INSERT INTO listened (started, last, app, title, url, doc_key, seconds, progress, stopped_at, finished) "
        "VALUES (?,?,?,?,?,?,?,?,?,?)",
        {at.sinceEpoch - seconds, at.sinceEpoch, app, title, url, docKey, seconds, progress, stopped, finishedFlag});
  } else {
    // On a merge, started stays and seconds accumulate, while progress, stopping point, finished
    // flag and title take this listen's values.
    tryWrite(
        "UPDATE listened SET last = ?, seconds = seconds + ?, progress = ?, stopped_at = ?, finished = ?, title = ? "
        "WHERE id = ?",
        {at.sinceEpoch, seconds, progress, stopped, finishedFlag, title, *recent});
  }
}

std::vector<ListenedItem> NotesStore::listened(std::size_t limit) {
  std::vector<ListenedItem> rows;
  const SqlValue values[] = {static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX))};
  std::lock_guard guard(lock_);
  withStatement(
      "SELECT id, started, last, app, title, url, doc_key, seconds, progress, stopped_at, finished FROM listened "
      "ORDER BY last DESC LIMIT ?",
      values, [&](SqlStatement& st) {
        while (st.nextRow()) {
          ListenedItem r;
          r.id = st.integer(0);
          r.started = Date{st.real(1)};
          r.last = Date{st.real(2)};
          r.app = st.text(3);
          r.title = st.text(4);
          r.url = st.optText(5);
          r.docKey = st.text(6);
          r.seconds = st.real(7);
          r.progress = st.real(8);
          r.stoppedAt = st.text(9);
          r.finished = st.integer(10) != 0;
          rows.push_back(std::move(r));
        }
      });
  return rows;
}

// The doc_key is read before the delete, because afterwards the row that names it is gone.
void NotesStore::deleteListened(std::int64_t id) {
  std::optional<std::string> docKey;
  {
    const SqlValue values[] = {id};
    std::lock_guard guard(lock_);
    withStatement("SELECT doc_key FROM listened WHERE id = ?", values, [&](SqlStatement& st) {
      if (st.nextRow()) docKey = st.optText(0);
    });
  }
  tryWrite("DELETE FROM listened WHERE id = ?", {id});
  if (!docKey) return;
  // The key is bound, never spliced into the statement. A count that cannot be read keeps the
  // page text: losing a page the user may still have listened rows for is worse than keeping one.
  std::optional<std::int64_t> remaining;
  {
    const SqlValue values[] = {*docKey};
    std::lock_guard guard(lock_);
    withStatement("SELECT COUNT(*) FROM listened WHERE doc_key = ?", values, [&](SqlStatement& st) {
      if (st.nextRow()) remaining = st.integer(0);
    });
  }
  // Page text is dropped only once no listened row of that page is left.
  if (remaining && *remaining == 0) tryWrite("DELETE FROM page_text WHERE doc_key = ?", {*docKey});
}

void NotesStore::clearListened() {
  // The two deletes run as separate writes.
  tryWrite("DELETE FROM listened", {});
  tryWrite("DELETE FROM page_text", {});
}

}  // namespace orvak
