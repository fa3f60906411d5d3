/*
 * Checks the JSON layer's two ways of mapping records. The first is hand-written to_json/from_json
 * pairs built on put, get and getOptional. The second is one fields list that writeFields and
 * readFields walk in both directions, where orElse gives a fallback and byName maps an enum
 * through a pair of functions. The tests pin the encoder's output byte for byte: sorted keys,
 * absent optionals left out, non-finite numbers turned into 0.0 or left out, and broken text
 * repaired. They also cover the decoder's strictness and exact messages, integer range checks, the
 * nesting limit, and rawMembers, which cuts an object into its members' unparsed text.
 */
#include "core/base/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace json = orvak::json;

namespace {

// Covers each kind put and get handle here: text, optional text, a 64-bit integer, a double, an
// optional double, a boolean and a list of text. The defaulted == lets round-trip checks compare a
// decoded copy with the original.
struct Sample {
  std::string name;
  std::optional<std::string> url;
  std::int64_t count = 0;
  double ms = 0;
  std::optional<double> latency;
  bool flag = false;
  std::vector<std::string> notes;
  bool operator==(const Sample&) const = default;
};

// The order of the put calls does not set the output order: the first test expects "count" first
// although "name" is put first. An optional holding nothing is left out rather than written as
// null.
void to_json(json::Json& j, const Sample& s) {
  json::put(j, "name", s.name);
  json::put(j, "url", s.url);
  json::put(j, "count", s.count);
  json::put(j, "ms", s.ms);
  json::put(j, "latency", s.latency);
  json::put(j, "flag", s.flag);
  json::put(j, "notes", s.notes);
}

// get throws DecodeError when its key is missing or holds the wrong type. getOptional gives
// nullopt for a missing key or a null, but still throws when a present value has the wrong type,
// as the strict-decoding cases require.
void from_json(const json::Json& j, Sample& s) {
  s.name = json::get<std::string>(j, "name");
  s.url = json::getOptional<std::string>(j, "url");
  s.count = json::get<std::int64_t>(j, "count");
  s.ms = json::get<double>(j, "ms");
  s.latency = json::getOptional<double>(j, "latency");
  s.flag = json::get<bool>(j, "flag");
  s.notes = json::get<std::vector<std::string>>(j, "notes");
}

enum class Shade { light, dark };

// Anything but dark maps to "light", so with shadeNamed both values round-trip.
const char* shadeName(Shade s) { return s == Shade::dark ? "dark" : "light"; }

Shade shadeNamed(const std::string& name) {
  if (name == "light") return Shade::light;
  if (name == "dark") return Shade::dark;
  // The field-list test expects this message exactly as built here, key prefix included.
  throw json::DecodeError("\"shade\": unknown " + name);
}

// A record that lists its fields once: both directions come from the list.
struct Listed {
  std::string name;
  std::optional<std::int64_t> count;
  std::vector<double> marks;
  std::map<std::string, int> tally;
  std::int64_t depth = 0;
  Shade shade = Shade::light;
  bool operator==(const Listed&) const = default;
};

// The same list drives writeFields and readFields, so a member added here is both encoded and
// decoded under its key. count may be absent. depth reads as 7 when missing. shade travels as its
// name through shadeName and shadeNamed.
void fields(json::Record<Listed> auto& r, auto&& f) {
  f("name", r.name);
  f("count", r.count);
  f("marks", r.marks);
  f("tally", r.tally);
  f("depth", r.depth, json::orElse(7));
  f("shade", r.shade, json::byName(shadeName, shadeNamed));
}

void to_json(json::Json& j, const Listed& r) { json::writeFields(j, r); }
void from_json(const json::Json& j, Listed& r) { json::readFields(j, r); }

}  // namespace

// Keys come out sorted, url and latency (both nullopt) are missing rather than null, and the slash
// in a/b is written unescaped. Filling the optionals afterwards checks that present values
// round-trip too.
TEST(JsonTest, EncodesSortedKeysLeavesOutAbsentAndKeepsSlashes) {
  Sample s{"a/b", std::nullopt, 3, 1.5, std::nullopt, true, {"x"}};
  EXPECT_EQ(json::encode(s), R"({"count":3,"flag":true,"ms":1.5,"name":"a/b","notes":["x"]})");
  s.url = "https://example.com/p";
  s.latency = 2.0;
  EXPECT_EQ(json::decode<Sample>(json::encode(s)), s);
}

// NaN in the required ms is written as 0.0 and infinity in the optional latency is left out, so
// encoding still yields the whole record.
TEST(JsonTest, NonFiniteNumbersNeverDropTheRecord) {
  Sample s{"n", std::nullopt, 0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
           false, {}};
  EXPECT_EQ(json::encode(s), R"({"count":0,"flag":false,"ms":0.0,"name":"n","notes":[]})");
}

// Bad bytes in name and url are replaced in the encoded text instead of raising. The checks are
// that the replacement follows "ok", that no raw 0xff byte is left, and that the repaired text
// decodes.
TEST(JsonTest, InvalidUtf8IsRepairedNotThrown) {
  Sample s{"ok\xff\xfe" "end", std::string("\xed\xa0\x80"), 0, 0, std::nullopt, false, {}};
  const auto text = json::encode(s);
  EXPECT_NE(text.find("ok\xEF\xBF\xBD"), std::string::npos);
  EXPECT_EQ(text.find('\xff'), std::string::npos);
  EXPECT_NO_THROW(json::decode<Sample>(text));
}

// Each case differs from a valid record in one member, and every one must throw DecodeError.
// Integers refuse any fraction, even 2.0. Booleans refuse 1 and numbers refuse quoted digits.
// Lists check each element, a present optional is type-checked, and numbers beyond a double or
// int64 are errors.
TEST(JsonTest, DecodingIsStrict) {
  struct Case {
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {R"({"count":2.5,"flag":true,"ms":1,"name":"a","notes":[]})", "integer rejects 2.5"},
      {R"({"count":2.0,"flag":true,"ms":1,"name":"a","notes":[]})", "integer rejects 2.0"},
      {R"({"count":2,"flag":1,"ms":1,"name":"a","notes":[]})", "boolean rejects 1"},
      {R"({"count":2,"flag":true,"ms":"1","name":"a","notes":[]})", "number rejects text"},
      {R"({"count":2,"flag":true,"ms":1,"notes":[]})", "required member missing"},
      {R"({"count":2,"flag":true,"ms":1,"name":"a","notes":[3]})", "list of text rejects numbers"},
      {R"({"count":2,"flag":true,"ms":1,"name":"a","notes":[],"url":5})", "present optional of wrong type"},
      {R"({"count":2,)", "malformed"},
      {R"({"count":2,"flag":true,"ms":1e400,"name":"a","notes":[]})", "number beyond a double"},
      {R"({"count":9223372036854775808,"flag":true,"ms":1,"name":"a","notes":[]})", "integer beyond int64"},
      {R"({"count":-9223372036854775809,"flag":true,"ms":1,"name":"a","notes":[]})", "integer below int64"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(json::decode<Sample>(c.text), json::DecodeError) << c.why;
  }
  // An integer is a fine double, and a null optional reads as absent.
  const auto ok = json::decode<Sample>(R"({"count":2,"flag":false,"ms":1,"name":"a","notes":[],"url":null})");
  EXPECT_EQ(ok.ms, 1.0);
  EXPECT_FALSE(ok.url);
}

// Each row says which of four integer types may hold the number. ok is true only when json::get
// succeeds and agrees with the Json value's own get; a DecodeError counts as false. For example,
// 4294967297 lies two above the uint32 maximum 4294967295, so a wrapping read would give 1; the
// row expects uint32 to refuse it while int64 and uint64 accept it.
TEST(JsonTest, IntegersOutsideTheFieldsRangeAreErrorsNotWrapped) {
  const auto value = [](const char* text) { return json::parse(std::string("{\"v\":") + text + "}"); };
  struct Case {
    const char* text;
    bool int32;
    bool uint32;
    bool int64;
    bool uint64;
  };
  const Case cases[] = {
      {"0", true, true, true, true},
      {"-1", true, false, true, false},
      {"2147483647", true, true, true, true},
      {"2147483648", false, true, true, true},
      {"-2147483649", false, false, true, false},
      {"4294967297", false, false, true, true},
      {"9223372036854775808", false, false, false, true},
      {"18446744073709551615", false, false, false, true},
  };
  for (const auto& c : cases) {
    const auto j = value(c.text);
    const auto ok = [&](auto type) {
      try {
        return json::get<decltype(type)>(j, "v") == j.at("v").get<decltype(type)>();
      } catch (const json::DecodeError&) {
        return false;
      }
    };
    EXPECT_EQ(ok(std::int32_t{}), c.int32) << c.text;
    EXPECT_EQ(ok(std::uint32_t{}), c.uint32) << c.text;
    EXPECT_EQ(ok(std::int64_t{}), c.int64) << c.text;
    EXPECT_EQ(ok(std::uint64_t{}), c.uint64) << c.text;
  }
}

// Exactly maxDepth brackets parse and one more throws DecodeError. At 200,000 levels, closed or
// never closed, parse also fails with DecodeError.
TEST(JsonTest, DeepNestingIsRefusedAsADecodeError) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_NO_THROW(json::parse(nested(json::maxDepth)));
  EXPECT_THROW(json::parse(nested(json::maxDepth + 1)), json::DecodeError);
  EXPECT_THROW(json::parse(nested(200'000)), json::DecodeError);
  EXPECT_THROW(json::parse(std::string(200'000, '[')), json::DecodeError);  // never closed
}

// rawMembers returns each top-level member's unescaped key and its value text exactly as written,
// trimmed of surrounding whitespace. Quotes, brackets and commas inside strings do not end a
// value, a number too big for int64 stays as text, and 2000 levels of nesting come back whole.
TEST(JsonTest, RawMembersCutAnObjectIntoItsValuesAsWritten) {
  const std::string deep = std::string(2000, '[') + "1" + std::string(2000, ']');
  const std::string text = "{\n  \"a\\\"b\": \"x}\\\",]\" ,\"n\":99999999999999999999,\n\"deep\" : " + deep +
                           ",\"obj\": {\"k\": [1, {\"z\": \"]\"}]} , \"t\":true\n}\n";
  const auto members = json::rawMembers(text);
  ASSERT_EQ(members.size(), 5u);
  EXPECT_EQ(members[0].key, "a\"b");
  EXPECT_EQ(members[0].text, R"("x}\",]")");
  EXPECT_EQ(members[1].key, "n");
  EXPECT_EQ(members[1].text, "99999999999999999999");
  EXPECT_EQ(members[2].key, "deep");
  EXPECT_EQ(members[2].text, deep);
  EXPECT_EQ(members[3].text, R"({"k": [1, {"z": "]"}]})");
  EXPECT_EQ(members[4].text, "true");
  EXPECT_TRUE(json::rawMembers(" {} ").empty());

  struct Bad {
    const char* text;
    const char* says;
  };
  // Each bad input must throw DecodeError whose message contains the listed phrase: a non-object
  // top level, a trailing comma, an unclosed list, text after the object, a number beyond a
  // double, and empty input.
  for (const Bad& b : {Bad{"[1, 2]", "not a JSON object"}, Bad{R"({"a": 1,})", "parse error"},
                       Bad{R"({"a": [1})", "parse error"}, Bad{R"({"a": 1} x)", "parse error"},
                       Bad{R"({"a": 1e400})", "number overflow"}, Bad{"", "parse error"}}) {
    try {
      json::rawMembers(b.text);
      ADD_FAILURE() << b.text;
    } catch (const json::DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << b.text << ": " << e.what();
    }
  }
  // Unclosed nesting far past what parsing allows is still only malformed.
  EXPECT_THROW(json::rawMembers("{\"a\": " + std::string(200'000, '[')), json::DecodeError);
}

// A nullopt count is left out while depth 3 is written, the map becomes an object and shade
// becomes its name. A count of 4 also round-trips.
TEST(JsonTest, AFieldListServesBothDirectionsStrictly) {
  Listed r{"a", std::nullopt, {1.5}, {{"x", 2}}, 3, Shade::dark};
  EXPECT_EQ(json::encode(r), R"({"depth":3,"marks":[1.5],"name":"a","shade":"dark","tally":{"x":2}})");
  EXPECT_EQ(json::decode<Listed>(json::encode(r)), r);
  r.count = 4;
  EXPECT_EQ(json::decode<Listed>(json::encode(r)), r);
  // The entry with a fallback may be absent.
  EXPECT_EQ(json::decode<Listed>(R"({"marks":[],"name":"b","shade":"light","tally":{}})").depth, 7);

  struct Case {
    const char* text;
    const char* error;
  };
  // Each message is the quoted key, a colon and the reason. Map values are checked as the map's
  // int type ({"x":1.5} fails). A top-level array fails at "name", the first entry in the fields
  // list.
  const Case cases[] = {
      {R"({"marks":[],"shade":"dark","tally":{}})", R"("name": missing)"},
      {R"({"marks":[],"name":1,"shade":"dark","tally":{}})", R"("name": expected a string)"},
      {R"({"count":2.5,"marks":[],"name":"a","shade":"dark","tally":{}})", R"("count": expected an integer)"},
      {R"({"marks":["x"],"name":"a","shade":"dark","tally":{}})", R"("marks": expected a number)"},
      {R"({"depth":"3","marks":[],"name":"a","shade":"dark","tally":{}})", R"("depth": expected an integer)"},
      {R"({"marks":[],"name":"a","tally":{}})", R"("shade": missing)"},
      {R"({"marks":[],"name":"a","shade":"dark","tally":[]})", R"("tally": expected an object)"},
      {R"({"marks":[],"name":"a","shade":"dark","tally":{"x":1.5}})", R"("tally": expected an integer)"},
      {R"({"marks":[],"name":"a","shade":"dim","tally":{}})", R"("shade": unknown dim)"},
      {R"([1])", R"("name": expected an object)"},
  };
  for (const auto& c : cases) {
    try {
      json::decode<Listed>(c.text);
      ADD_FAILURE() << c.text << " decoded";
    } catch (const json::DecodeError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.text;
    }
  }
}
