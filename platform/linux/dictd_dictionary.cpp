/*
 * Looks words up in dictd databases, reading NAME.index and the NAME.dict text straight from disk.
 * DictdDictionary asks each Database in order under one mutex. A Database loads its index once,
 * searches it by the same key its headwords were sorted by, decodes the base-64 offset and length,
 * and opens the text on first need as a DictData: PlainData for uncompressed or whole-gzip text,
 * DictzipData to inflate only the chunks an entry spans. plainFromGcide or plainFromWordNet then
 * turns the raw entry into "head | pronunciation | part senses", and any exception marks that
 * database broken for good.
 */
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "core/base/log.h"
#include "platform/linux/dictd_dictionary.h"

namespace orvak::platform {
namespace {

// Bounds on what a database may make us read or hold.
constexpr std::uintmax_t kMaxIndexBytes = 64u << 20;
// Longest entry an index line may ask for: 1 MiB.
constexpr std::uint64_t kMaxEntryBytes = 1u << 20;
// Bound on a whole data file and on what any one inflation may produce: 256 MiB.
constexpr std::uint64_t kMaxInflatedBytes = 256u << 20;

// Thrown for any file that cannot be read or does not parse; entry() catches it and skips that
// database from then on.
struct Damaged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// dictd's base-64 numbers: "A" is 0, "/" is 63, most significant digit first.
std::optional<std::uint64_t> base64Number(std::string_view s) {
  static constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Seven digits hold at most 64^7 = 2^42 values, so v cannot overflow 64 bits.
  if (s.empty() || s.size() > 7) return std::nullopt;  // 42 bits: past any real database
  std::uint64_t v = 0;
  for (char c : s) {
    const auto d = digits.find(c);
    if (d == std::string_view::npos) return std::nullopt;
    // "BA" gives 1 * 64 + 0 = 64; any character outside the alphabet, '=' included, gives nothing.
    v = v * 64 + d;
  }
  return v;
}

std::string readFile(const std::filesystem::path& path, std::uintmax_t limit) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) throw Damaged("cannot read " + path.string());
  if (size > limit) throw Damaged(path.string() + " is too large");
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size, '\0');
  // A short read, as when the file shrank after its size was taken, counts as damage.
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) throw Damaged("cannot read " + path.string());
  return bytes;
}

// The text of a dictzip file, or of a plain gzip one, a chunk at a time.
class DictData {
 public:
  virtual ~DictData() = default;
  virtual std::string read(std::uint64_t offset, std::uint64_t length) = 0;
};

class PlainData final : public DictData {
 public:
  explicit PlainData(std::string text) : text_(std::move(text)) {}
  std::string read(std::uint64_t offset, std::uint64_t length) override {
    // Written as a subtraction so offset plus length cannot wrap: offset 10 with length 5 in a
    // 12-byte text throws.
    if (offset > text_.size() || length > text_.size() - offset) throw Damaged("entry past the end of the text");
    return text_.substr(offset, length);
  }

 private:
  std::string text_;
};

// windowBits picks the format: -MAX_WBITS for a raw deflate chunk, 16 + MAX_WBITS for a gzip
// stream whose header zlib parses itself.
std::string inflateAll(std::string_view in, int windowBits, std::uint64_t limit) {
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK) throw Damaged("zlib would not start");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buf[1 << 15];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_SYNC_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
    // Checked after each 32 KiB step, so the output may pass the limit by less than one buffer
    // before this throws.
    if (out.size() > limit) {
      inflateEnd(&z);
      throw Damaged("inflates past its bound");
    }
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // a chunk ends on a flush, not a stream end
  }
  inflateEnd(&z);
  // Z_BUF_ERROR is accepted because input running out is how a dictzip chunk ends; data errors and
  // the like throw.
  if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw Damaged("does not inflate");
  return out;
}

class DictzipData final : public DictData {
 public:
  DictzipData(std::string file, std::uint64_t chunkLength, std::vector<std::uint64_t> starts)
      : file_(std::move(file)), chunkLength_(chunkLength), starts_(std::move(starts)) {}

  std::string read(std::uint64_t offset, std::uint64_t length) override {
    // A zero chunk length from the header would divide by zero below.
    if (chunkLength_ == 0) throw Damaged("empty chunks");
    const std::uint64_t first = offset / chunkLength_;
    // With chunk length 100, offset 250 and length 60: first = 2, last = (250 + 60 - 1) / 100 = 3.
    // A zero length still reads the chunk holding the offset.
    const std::uint64_t last = (offset + std::max<std::uint64_t>(length, 1) - 1) / chunkLength_;
    // starts_ has one more entry than there are chunks, so chunk c needs starts_[c + 1] to exist.
    if (last + 1 >= starts_.size()) throw Damaged("entry past the last chunk");
    std::string text;
    for (std::uint64_t c = first; c <= last; ++c) {
      const std::string_view raw(file_.data() + starts_[c], starts_[c + 1] - starts_[c]);
      // Each chunk inflates to at most chunkLength_ bytes, which bounds the text to the chunks
      // spanned.
      text += inflateAll(raw, -MAX_WBITS, chunkLength_);
    }
    // The offset within the first chunk: 250 - 2 * 100 = 50 in the example above.
    const std::uint64_t skip = offset - first * chunkLength_;
    if (skip > text.size() || length > text.size() - skip) throw Damaged("entry past the end of its chunks");
    return text.substr(skip, length);
  }

 private:
  std::string file_;
  std::uint64_t chunkLength_;
  std::vector<std::uint64_t> starts_;  // byte offsets of each chunk, then the end
};

std::uint16_t le16(const std::string& b, std::size_t at) {
  if (at + 2 > b.size()) throw Damaged("header cut short");
  // Little-endian: bytes 0x34 0x12 give 0x1234.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::unique_ptr<DictData> openData(const std::filesystem::path& folder, const std::string& name) {
  const auto dz = folder / (name + ".dict.dz");
  // Without a .dz file the uncompressed .dict is read whole.
  if (!std::filesystem::exists(dz))
    return std::make_unique<PlainData>(readFile(folder / (name + ".dict"), kMaxInflatedBytes));
  std::string b = readFile(dz, kMaxInflatedBytes);
  // Gzip magic 0x1f 0x8b and method 8 (deflate); the fixed header is 10 bytes long.
  if (b.size() < 10 || static_cast<unsigned char>(b[0]) != 0x1f || static_cast<unsigned char>(b[1]) != 0x8b ||
      b[2] != 8)
    throw Damaged(dz.string() + " is not gzip");
  const auto flags = static_cast<unsigned char>(b[3]);
  std::size_t at = 10;
  std::uint64_t chunkLength = 0;
  std::vector<std::uint64_t> sizes;
  if (flags & 4) {  // extra field: dictzip's "RA" subfield lists the chunks
    const std::size_t xlen = le16(b, at);
    at += 2;
    const std::size_t end = at + xlen;
    if (end > b.size()) throw Damaged("extra field cut short");
    // Each subfield is two ID bytes, a two-byte length, then its data; a header without an RA
    // subfield leaves sizes empty.
    while (at + 4 <= end) {
      const char si1 = b[at], si2 = b[at + 1];
      const std::size_t len = le16(b, at + 2);
      const std::size_t data = at + 4;
      if (data + len > end) throw Damaged("extra subfield cut short");
      if (si1 == 'R' && si2 == 'A' && len >= 6) {
        // The RA data's first two bytes are passed over; then come the chunk length, the chunk
        // count and one compressed size per chunk.
        chunkLength = le16(b, data + 2);
        const std::size_t count = le16(b, data + 4);
        // Three chunks need 6 + 2 * 3 = 12 bytes of subfield data.
        if (6 + 2 * count > len) throw Damaged("chunk list cut short");
        for (std::size_t i = 0; i < count; ++i) sizes.push_back(le16(b, data + 6 + 2 * i));
      }
      at = data + len;
    }
    at = end;
  }
  const auto skipZeroTerminated = [&] {
    const auto zero = b.find('\0', at);
    if (zero == std::string::npos) throw Damaged("header name cut short");
    at = zero + 1;
  };
  // The name (flag 8) and comment (flag 16) end at a zero byte; the header check (flag 2) is two
  // bytes.
  if (flags & 8) skipZeroTerminated();
  if (flags & 16) skipZeroTerminated();
  if (flags & 2) at += 2;
  if (at > b.size()) throw Damaged("header cut short");
  // A gzip file without a chunk list is inflated whole, header included, into plain text.
  if (sizes.empty()) return std::make_unique<PlainData>(inflateAll(b, 16 + MAX_WBITS, kMaxInflatedBytes));
  // Compressed data begins right after the header, and each chunk's size gives the next start: a
  // 40-byte header with sizes 100 and 80 gives starts 40, 140, 220.
  std::vector<std::uint64_t> starts{at};
  for (auto s : sizes) starts.push_back(starts.back() + s);
  if (starts.back() > b.size()) throw Damaged("chunks past the end of the file");
  return std::make_unique<DictzipData>(std::move(b), chunkLength, std::move(starts));
}

// One database: its index lines, held once read, and its text.
class Database {
 public:
  Database(std::filesystem::path folder, std::string name) : folder_(std::move(folder)), name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  // Asked on every lookup, so a database that is not installed is passed over without throwing.
  bool present() const { return std::filesystem::exists(folder_ / (name_ + ".index")); }

  std::optional<std::string> lookup(std::string_view word) {
    load();
    const std::string key = keyOf(word);
    // A word with no character that counts, such as only punctuation in a letters-only database,
    // finds nothing.
    if (key.empty()) return std::nullopt;
    // First line whose key is not below the word's.
    std::size_t lo = 0, hi = lines_.size();
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      // A lower-bound search that depends on the index lines being sorted by keyOf's key.
      if (keyOf(headword(mid)) < key) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    std::optional<std::size_t> found;
    // Among lines sharing the key the first is kept, unless a later headword equals the word
    // ignoring ASCII case: "US" keys as "us", and of "U.S." and "us" the second wins.
    for (std::size_t i = lo; i < lines_.size() && keyOf(headword(i)) == key; ++i) {
      if (!found) found = i;
      if (lowerAscii(headword(i)) == lowerAscii(word)) {
        found = i;
        break;
      }
    }
    if (!found) return std::nullopt;
    const std::string_view line = lines_[*found];
    const auto t1 = line.find('\t');
    const auto t2 = line.find('\t', t1 + 1);
    // A line is headword, tab, offset, tab, length, and possibly more after a third tab.
    if (t1 == std::string_view::npos || t2 == std::string_view::npos) throw Damaged("index line without offsets");
    const auto t3 = line.find('\t', t2 + 1);
    const auto offset = base64Number(line.substr(t1 + 1, t2 - t1 - 1));
    const auto length =
        base64Number(line.substr(t2 + 1, t3 == std::string_view::npos ? std::string_view::npos : t3 - t2 - 1));
    if (!offset || !length || *length > kMaxEntryBytes) throw Damaged("index offsets do not read");
    // The text is opened only when the first entry is needed, then kept.
    if (!data_) data_ = openData(folder_, name_);
    return data_->read(*offset, *length);
  }

 private:
  void load() {
    if (loaded_) return;
    index_ = readFile(folder_ / (name_ + ".index"), kMaxIndexBytes);
    std::size_t at = 0;
    while (at < index_.size()) {
      auto nl = index_.find('\n', at);
      if (nl == std::string::npos) nl = index_.size();
      // Empty lines are dropped; lines_ holds views into index_, so index_ must not change once
      // loaded.
      if (nl > at) lines_.emplace_back(index_.data() + at, nl - at);
      at = nl + 1;
    }
    // A 00-database-allchars line anywhere in the index switches keyOf to keep every character.
    allChars_ = std::any_of(lines_.begin(), lines_.end(),
                            [](std::string_view l) { return l.starts_with("00-database-allchars\t"); });
    loaded_ = true;
  }

  std::string_view headword(std::size_t i) const {
    const std::string_view l = lines_[i];
    return l.substr(0, l.find('\t'));
  }

  // How the database sorted its headwords: byte order of the lower-cased word when it was made
  // with all characters, else only letters, digits and spaces count.
  std::string keyOf(std::string_view s) const {
    std::string out;
    for (char c : s) {
      const auto u = static_cast<unsigned char>(c);
      // Bytes 0x80 and above count in either mode; in letters-only mode "don't" keys as "dont".
      if (allChars_ || std::isalnum(u) || u == ' ' || u >= 0x80) out += static_cast<char>(std::tolower(u));
    }
    return out;
  }

  std::filesystem::path folder_;
  std::string name_;
  bool loaded_ = false;
  bool allChars_ = false;
  std::string index_;
  std::vector<std::string_view> lines_;
  std::unique_ptr<DictData> data_;
};

class DictdDictionary final : public Dictionary {
 public:
  DictdDictionary(std::filesystem::path folder, std::vector<std::string> names,
                  std::function<void(const std::string&)> log)
      : log_(std::move(log)) {
    for (auto& n : names) dbs_.push_back({Database(folder, n), false});
  }

  std::optional<std::string> entry(std::string_view word) override {
    // One lock covers the whole walk, since each Database loads and caches its index and text on
    // first use.
    std::lock_guard lock(mutex_);
    for (auto& [db, broken] : dbs_) {
      if (broken || !db.present()) continue;
      try {
        const auto raw = db.lookup(word);
        if (!raw) continue;
        // gcide goes through plainFromGcide and every other name through plainFromWordNet; an
        // entry with no sense lets the next database try.
        const auto plain = db.name() == "gcide" ? plainFromGcide(*raw) : plainFromWordNet(*raw);
        if (plain) return plain;
      } catch (const std::exception& e) {
        broken = true;  // asked again, it would fail again
        log_("dictionary: " + db.name() + " skipped: " + e.what());
      }
    }
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<Database, bool>> dbs_;
  std::function<void(const std::string&)> log_;
};

// Words of `s` split at white space.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::string joined(const std::vector<std::string>& w, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (!out.empty()) out += ' ';
    out += w[i];
  }
  return out;
}

// "12:" or "12." gives 12.
std::optional<int> senseNumber(std::string_view token, char mark) {
  // At most three digits and the mark: "1:" to "999:" read; "a:" and "1234:" do not.
  if (token.size() < 2 || token.size() > 4 || token.back() != mark) return std::nullopt;
  int n = 0;
  for (char c : token.substr(0, token.size() - 1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string trimmed(std::string s) {
  const auto a = s.find_first_not_of(" ;,");
  if (a == std::string::npos) return {};
  // Spaces, semicolons and commas go from both ends: " ;a, b;" gives "a, b".
  return s.substr(a, s.find_last_not_of(" ;,") - a + 1);
}

}  // namespace

std::optional<std::string> plainFromWordNet(std::string_view entry) {
  const auto nl = entry.find('\n');
  const std::string head = trimmed(std::string(entry.substr(0, nl)));
  // An entry with only its headword line holds no senses.
  if (nl == std::string_view::npos) return std::nullopt;
  const auto w = words(entry.substr(nl + 1));
  static const std::vector<std::pair<std::string_view, std::string_view>> parts{
      {"n", "noun"}, {"v", "verb"}, {"adj", "adjective"}, {"adv", "adverb"}};

  // WordNet has no pronunciation, so that slot stays empty. "cat\n n 1: feline mammal 2: a person"
  // gives "cat |  | noun 1 feline mammal 2 a person".
  std::string out = head + " |  |";
  int expect = 0;  // the next sense number within the current part of speech
  std::size_t senseStart = 0;
  bool any = false;
  const auto closeSense = [&](std::size_t end) {
    // Nothing is written before the first part of speech, or for a sense with no words.
    if (expect == 0 || senseStart >= end) return;
    std::string text = joined(w, senseStart, end);
    // "definition; "example"; "another" [syn: …]": the first example goes after a colon.
    std::string def = text, example;
    if (const auto q = text.find("; \""); q != std::string::npos) {
      def = text.substr(0, q);
      const auto close = text.find('"', q + 3);
      if (close != std::string::npos) example = text.substr(q + 3, close - q - 3);
    }
    if (const auto b = def.find(" [syn:"); b != std::string::npos) def.erase(b);
    if (const auto b = def.find(" [ant:"); b != std::string::npos) def.erase(b);
    def = trimmed(def);
    if (def.empty()) return;
    // expect is one past the sense being closed, so senses are numbered from 1 within each part of
    // speech.
    out += " " + std::to_string(expect - 1) + " " + def;
    if (!example.empty()) out += ": " + example;
    any = true;
  };
  for (std::size_t i = 0; i < w.size(); ++i) {
    // A part of speech opens with its first sense: "n 1:", "adj 1:".
    if (i + 1 < w.size() && senseNumber(w[i + 1], ':') == 1) {
      const auto part = std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.first == w[i]; });
      if (part != parts.end()) {
        closeSense(i);
        out += " " + std::string(part->second);
        // Sense 1 has just opened, so 2 is the next number awaited and the text starts after the
        // "1:" token.
        expect = 2;
        senseStart = i + 2;
        ++i;
        continue;
      }
    }
    // Only the next number in order closes a sense, so a "3:" met before "2:" stays part of the
    // text.
    if (expect > 0 && senseNumber(w[i], ':') == expect) {
      closeSense(i);
      ++expect;
      senseStart = i + 1;
    }
  }
  closeSense(w.size());
  if (!any) return std::nullopt;
  return out;
}

std::optional<std::string> plainFromGcide(std::string_view entry) {
  // "Headword \\pro*nun"ci*a*tion\\, n. [etymology …]" then the senses, "1. …" "2. …" or one
  // unnumbered paragraph, with "[…]" remarks anywhere (sources, fields).
  const auto nl = entry.find('\n');
  const std::string first(entry.substr(0, nl));
  std::string head = first, pron;
  // rest keeps its newline, which words() splits on like any white space.
  std::string rest = nl == std::string_view::npos ? std::string() : std::string(entry.substr(nl));
  // The pronunciation is the text between " \" and the next backslash; an opening without a
  // closing backslash gives nothing.
  if (const auto a = first.find(" \\"); a != std::string::npos) {
    head = first.substr(0, a);
    const auto b = first.find('\\', a + 2);
    if (b == std::string::npos) return std::nullopt;
    pron = first.substr(a + 2, b - a - 2);
    rest = first.substr(b + 1) + rest;
  }
  std::string plain;
  int depth = 0;
  // Bracketed remarks are dropped, nested ones too: "a [b [c] d] e" keeps "a  e". A stray ']'
  // outside any bracket is kept.
  for (char c : rest) {
    if (c == '[') ++depth;
    if (depth == 0) plain += c;
    if (c == ']' && depth > 0) --depth;
  }
  auto w = words(plain);
  static const std::vector<std::pair<std::string_view, std::string_view>> parts{
      {"n.", "noun"},      {"v.", "verb"},           {"a.", "adjective"},      {"adj.", "adjective"},
      {"adv.", "adverb"},  {"prep.", "preposition"}, {"conj.", "conjunction"}, {"interj.", "exclamation"},
      {"pron.", "pronoun"}};
  static const std::vector<std::string_view> marks{",", "&", "t.", "i.", "pl.", "sing.", "p.", "p.p.", "imp."};
  std::string part;
  std::size_t start = 0;
  // Leading part-of-speech abbreviations and grammar marks are passed over, the first part named
  // is kept, and the first other word starts the senses: in "v. t. & i. To run", "To" starts them
  // and the part is "verb".
  for (; start < w.size(); ++start) {
    std::string token = w[start];
    // A comma glued to the front, as in ",a.", is dropped before matching.
    if (token.size() > 1 && token.front() == ',') token.erase(0, 1);
    const auto known = std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.first == token; });
    if (known != parts.end()) {
      if (part.empty()) part = known->second;
      continue;
    }
    if (std::find(marks.begin(), marks.end(), token) == marks.end()) break;
  }
  std::string senses;
  int expect = 1;
  bool numbered = false;
  // Runs one past the end so that i == w.size() closes the last sense.
  for (std::size_t i = start; i <= w.size(); ++i) {
    const bool next = i < w.size() && senseNumber(w[i], '.') == expect;
    if (i == w.size() || next) {
      std::string text = trimmed(joined(w, start, i));
      // Senses end in a full stop; the spoken form adds its own.
      while (!text.empty() && text.back() == '.') text.pop_back();
      // Before any number, text is written only at the end, as sense 1: in "To run. 1. fast 2.
      // slow", "To run" is dropped and the result is " 1 fast 2 slow".
      if (!text.empty() && (numbered || i == w.size())) {
        senses += " " + std::to_string(numbered ? expect - 1 : 1) + " " + text;
      }
      if (next) {
        numbered = true;
        ++expect;
        start = i + 1;
      }
    }
  }
  if (senses.empty()) return std::nullopt;
  // Gives "head | pronunciation | part 1 … 2 …"; part and pronunciation may be empty.
  return trimmed(head) + " | " + pron + " | " + part + senses;
}

std::vector<std::string> dictdHeadwords(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  std::vector<std::string> words;
  for (const auto& name : names) {
    const auto index = folder / (name + ".index");
    if (!std::filesystem::exists(index)) continue;
    std::string text;
    try {
      // An index that is too large or will not read is passed over, and the other databases are
      // still read.
      text = readFile(index, kMaxIndexBytes);
    } catch (const Damaged&) {
      continue;
    }
    std::size_t at = 0;
    while (at < text.size()) {
      auto nl = text.find('\n', at);
      if (nl == std::string::npos) nl = text.size();
      const std::string_view line(text.data() + at, nl - at);
      const auto tab = line.find('\t');
      // dictd's own entries ("00-database-info") name the database, not a word.
      if (tab != std::string_view::npos && tab > 0 && !line.starts_with("00-database")) {
        words.emplace_back(line.substr(0, tab));
      }
      at = nl + 1;
    }
  }
  return words;
}

std::shared_ptr<Dictionary> makeDictdDictionary(std::filesystem::path folder, std::vector<std::string> names,
                                                std::function<void(const std::string&)> log) {
  // An empty function is replaced so that entry() can always call log_.
  if (!log) log = [](const std::string& line) { Log::write(line); };
  return std::make_shared<DictdDictionary>(std::move(folder), std::move(names), std::move(log));
}

}  // namespace orvak::platform
