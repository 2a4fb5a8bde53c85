#include "security/password_rules.hpp"

#include <algorithm>
#include <array>

#include "util/fold_case.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

// Words people reach for first, compared with the password's letters alone, lower-cased, so
// "P@ssw0rd!" and "Pass-word 2024" are refused as well.
constexpr std::array<std::string_view, 19> kRefused = {
    "password", "passwort", "qwerty",       "qwertyuiop", "letmein",  "welcome",  "iloveyou",
    "admin",    "articulation", "brindlecove", "merrowind", "vorta", "abcdef",   "abcdefgh",
    "monkey",   "dragon",   "football",     "sunshine",   "princess"};

// a–z in either case, and the accented Latin letters from À/à to Ž/ž (the multiplication and
// division signs in that block are not letters).
bool isLetter(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return true;
  return c >= 0xC0 && c <= 0x17E && c != 0xD7 && c != 0xF7;
}
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isCommon(std::string_view password) {
  const std::u32string chars = codePoints(password);
  if (chars.empty()) return true;
  std::string letters;
  for (char32_t c : chars)
    if (isLetter(c)) letters += c < 0x80 ? char(c | 0x20) : '\x80';  // accented letters never match a word
  if (std::find(kRefused.begin(), kRefused.end(), letters) != kRefused.end()) return true;
  if (std::all_of(chars.begin(), chars.end(), [&](char32_t c) { return c == chars[0]; })) return true;
  return std::all_of(chars.begin(), chars.end(), isDigit);
}
// The part of the e-mail before the at-sign, in any capitals; names of 3 characters or fewer
// are too short to count.
bool containsEmailName(std::string_view password, std::string_view email) {
  const std::string address = foldCase(trimmed(email));
  const std::string local = address.substr(0, address.find('@'));
  return codePoints(local).size() > 3 && foldCase(password).find(local) != std::string::npos;
}

}  // namespace

PasswordVerdict vortaPwCheck(std::string_view password, std::string_view email) {
  const std::u32string chars = codePoints(password);
  auto any = [&](auto pred) { return std::any_of(chars.begin(), chars.end(), pred); };
  PasswordVerdict v{true,
                    {
                        {"12+ characters", chars.size() >= 12},
                        {"letters", any(isLetter)},
                        {"a number", any(isDigit)},
                        // White space is neither letter nor digit, so one test covers both.
                        {"a space or a sign (# ! . ?)", any([](char32_t c) { return !isLetter(c) && !isDigit(c); })},
                        {"not a common password", !isCommon(password)},
                        // Its own rule, so a refusal names what is really wrong.
                        {"not your email name", !containsEmailName(password, email)},
                    }};
  v.ok = std::all_of(v.checks.begin(), v.checks.end(), [](const PasswordCheck& c) { return c.passed; });
  return v;
}

std::string strongerPasswordMessage(const PasswordVerdict& verdict, bool withTip) {
  std::string message = "Please choose a stronger password: ";
  bool first = true;
  for (const auto& c : verdict.checks) {
    if (c.passed) continue;
    if (!first) message += ", ";
    message += c.label;
    first = false;
  }
  message += ".";
  if (withTip)
    message += " Tip: use a short sentence of your own with a number in it, for example “Our 2 cats nap in the sun.”";
  return message;
}

}  // namespace mw
