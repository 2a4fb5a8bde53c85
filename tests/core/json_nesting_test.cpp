#include <gtest/gtest.h>

#include <string>

#include "util/json_nesting.hpp"

namespace mw {
namespace {

std::string nested(size_t levels, char open, char close) {
  return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonNesting, CountsRecordsAndListsOutsideStrings) {
  struct Case {
    std::string text;
    size_t max;
    bool within;
  };
  const Case cases[] = {
      {"", 1, true},
      {"42", 0, true},
      {"{}", 1, true},
      {"{}", 0, false},
      {R"({"a":[{"b":[]}]})", 4, true},
      {R"({"a":[{"b":[]}]})", 3, false},
      {R"(["[[[[[[", "{{{{{{"])", 1, true},          // brackets inside strings do not count
      {R"(["\"[[[[", "\\", [[]]])", 3, true},         // an escaped quote does not end the string
      {R"(["\\", [[[]]]])", 3, false},                // an escaped backslash does not escape the quote
      {"[][][][][][][][][][][][][][][][][][][][]", 1, true},  // side by side, never deeper than one
      {"]]]]]][", 1, true},                           // malformed: left to the parser
      {nested(64, '[', ']'), 64, true},
      {nested(65, '{', '}'), 64, false},
      {nested(12000, '[', ']'), 64, false},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonNestingWithin(c.text, c.max), c.within) << c.text.substr(0, 40) << " / " << c.max;
}

}  // namespace
}  // namespace mw
