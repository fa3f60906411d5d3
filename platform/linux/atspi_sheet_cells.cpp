// The cells of a spreadsheet's table read without asking for its children.
//
// Calc's table tells a child for every cell of the sheet and makes each one only when asked for
// it; asked for all of them, it never answers and drops off the accessibility bus. Asked for one
// cell at a time by row and column it answers at once, for cells off screen too (VISIBLE, not
// SHOWING, with no place). The cells read are found from the screen: the cells under the table's
// top left and bottom right corners give the first row and the columns shown; the rows go on below
// the screen to the end of what the sheet uses, which no request tells: a run of empty rows ends
// it, or a bound on the cells asked. On a busy machine, or a sheet of many thousand rows, the
// cells are asked within the walk's time: the rows from the top of the screen on come first, and
// what the time leaves unasked is below them.
#include <algorithm>
#include <string>
#include <vector>

#include "core/base/dispatch.h"
#include "core/base/log.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_element.h"
#include "platform/linux/atspi_roles.h"

namespace orvak::atspi {

namespace {

// More children than this are never asked of an element that makes them as it is asked.
constexpr std::int64_t kMaxListedChildren = 100'000;
// Columns looked at past the last one on screen, for a sheet wider than its window.
constexpr std::int32_t kColumnsPastView = 6;
// Empty rows in a row that end what the sheet uses.
constexpr int kEmptyRowsEnd = 8;
// Cells asked at most in one walk, and in one batch of requests.
constexpr std::size_t kMaxCellsAsked = 6000;
constexpr std::size_t kBatch = 256;
// The share of the walk's time left that the cells may take to be found: each found still costs
// the walk a few requests to read.
constexpr double kFindingShare = 0.5;

struct Place {
  std::int32_t row = 0;
  std::int32_t column = 0;
};

}  // namespace

bool AtspiElement::listsEveryCell(const Facts& facts, std::optional<std::int64_t> childCount) {
  return facts.has(kTable) && States{facts.states}.has(State::managesDescendants) && childCount &&
         *childCount > kMaxListedChildren;
}

ax::Result<ax::ElementList> AtspiElement::sheetCells(std::uint64_t deadlineNs) const {
  const double t = timeout();
  const std::uint64_t began = dispatch::monotonicNanos();
  const std::uint64_t findBy =
      deadlineNs > began ? began + static_cast<std::uint64_t>(static_cast<double>(deadlineNs - began) * kFindingShare) : 0;
  const auto outOfTime = [&] { return deadlineNs != 0 && dispatch::monotonicNanos() >= findBy; };
  const auto integer = [](const dbus::Reply& r) { return errorOf(r) == ax::Error::success ? r.first().integer() : std::nullopt; };
  const auto extents = bus_->call(call(kComponent, "GetExtents", {kScreenCoords}), t);
  if (const auto e = errorOf(extents); e != ax::Error::success) return e;
  const auto* box = extents.first().list();
  if (!box || box->size() != 4) return ax::ElementList{};
  const auto at = [&](std::size_t i) { return static_cast<std::int32_t>((*box)[i].integer().value_or(0)); };
  const std::int32_t x = at(0), y = at(1), w = at(2), h = at(3);
  if (w < 4 || h < 4) return ax::ElementList{};
  // The row and column of the cell under a point of the table.
  const auto placeAt = [&](std::int32_t px, std::int32_t py) -> std::optional<Place> {
    const auto hit = bus_->call(call(kComponent, "GetAccessibleAtPoint", {px, py, kScreenCoords}), t);
    const auto* cell = errorOf(hit) == ax::Error::success ? hit.first().object() : nullptr;
    if (!cell || cell->path == kNullPath) return std::nullopt;
    const auto index = integer(bus_->call({cell->bus, cell->path, kAccessible, "GetIndexInParent", {}, std::nullopt}, t));
    if (!index || *index < 0) return std::nullopt;
    const auto row = integer(bus_->call(call(kTable, "GetRowAtIndex", {static_cast<std::int32_t>(*index)}), t));
    const auto column = integer(bus_->call(call(kTable, "GetColumnAtIndex", {static_cast<std::int32_t>(*index)}), t));
    if (!row || !column || *row < 0 || *column < 0) return std::nullopt;
    return Place{static_cast<std::int32_t>(*row), static_cast<std::int32_t>(*column)};
  };
  const auto first = placeAt(x + 2, y + 2);
  const auto last = placeAt(x + w - 3, y + h - 3);
  const auto rows = integer(bus_->call(property(kTable, "NRows"), t));
  const auto columns = integer(bus_->call(property(kTable, "NColumns"), t));
  if (!first || !last || !rows || !columns) {
    Log::write("AtspiElement: the sheet's cells on screen were not found");
    return ax::ElementList{};
  }
  const std::int32_t left = first->column;
  const std::int32_t right = static_cast<std::int32_t>(
      std::min<std::int64_t>(*columns - 1, std::max(last->column, left) + kColumnsPastView));
  const auto width = static_cast<std::size_t>(right - left + 1);

  // Row after row, a batch of rows at a time: each cell's object, then its length.
  std::vector<dbus::ObjectRef> used;  // row by row
  std::size_t asked = 0;
  int emptyRows = 0;
  std::int32_t row = first->row;
  std::vector<std::vector<dbus::ObjectRef>> keptRows;  // rows read, empty ones too, until the end is known
  bool timeUp = false;
  while (row < *rows && emptyRows < kEmptyRowsEnd && asked + width <= kMaxCellsAsked && !(timeUp = outOfTime())) {
    const std::size_t batchRows = std::max<std::size_t>(1, kBatch / width);
    std::vector<dbus::PendingReply> cellReplies;
    std::vector<Place> places;
    for (std::size_t r = 0; r < batchRows && row + static_cast<std::int32_t>(r) < *rows; ++r) {
      for (std::int32_t c = left; c <= right; ++c) {
        const std::int32_t at = row + static_cast<std::int32_t>(r);
        cellReplies.push_back(bus_->send(call(kTable, "GetAccessibleAt", {at, c}), t));
        places.push_back({at, c});
      }
    }
    std::vector<std::optional<dbus::ObjectRef>> cells;
    for (auto& pending : cellReplies) {
      const auto reply = pending.wait();
      const auto* o = errorOf(reply) == ax::Error::success ? reply.first().object() : nullptr;
      cells.push_back(o && o->path != kNullPath ? std::optional(*o) : std::nullopt);
    }
    std::vector<dbus::PendingReply> lengths;
    for (const auto& cell : cells) {
      if (cell) lengths.push_back(bus_->send({cell->bus, cell->path, kProperties, "Get", {std::string(kText), std::string("CharacterCount")}, std::nullopt}, t));
    }
    std::size_t k = 0;
    std::size_t i = 0;
    asked += cells.size();
    while (i < cells.size() && emptyRows < kEmptyRowsEnd) {
      std::vector<dbus::ObjectRef> withText;
      for (std::size_t c = 0; c < width && i < cells.size(); ++c, ++i) {
        if (!cells[i]) continue;
        const auto length = integer(lengths[k++].wait());
        if (length && *length > 0) withText.push_back(*cells[i]);
      }
      emptyRows = withText.empty() ? emptyRows + 1 : 0;
      keptRows.push_back(std::move(withText));
      ++row;
    }
    // Replies left unread past the end are dropped with their pending calls.
    if (emptyRows >= kEmptyRowsEnd) break;
  }
  for (auto& r : keptRows) used.insert(used.end(), r.begin(), r.end());
  if ((timeUp || asked + width > kMaxCellsAsked) && emptyRows < kEmptyRowsEnd) {
    Log::write("AtspiElement: the sheet's cells were read as far as row " + std::to_string(row) + " of what it uses" +
               (timeUp ? ", at the walk's time for finding them" : ""));
  }
  ax::ElementList out;
  out.reserve(used.size());
  for (auto& ref : used) {
    auto cell = std::make_shared<AtspiElement>(bus_, Kind::object, std::move(ref));
    // The sheet is the document: a cell scrolled out of view loses SHOWING but is still its.
    cell->inDocument_ = true;
    cell->inTextDocument_ = inTextDocument_;
    cell->rules_ = rules_;
    out.emplace_back(std::move(cell));
  }
  return out;
}

}  // namespace orvak::atspi
