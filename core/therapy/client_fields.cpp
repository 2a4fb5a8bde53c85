/*
 * Reads members of a client record by checking the JSON type before each conversion, so a wrong
 * type yields an empty text, no value, false or nullptr. The readers go through memberOf, and
 * nested records are reached by chaining objectOf one key at a time. Returned pointers lead into
 * the record itself, so they hold only while it lives unchanged.
 */
#include "therapy/client_fields.hpp"

#include <cmath>

namespace mw {
namespace {

// sessionsOf returns a reference, so its fallback must outlive the call; a local empty array would
// dangle.
const json kEmptyList = json::array();

const json* memberOf(const json& record, std::string_view member) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(member);
  return it == record.end() ? nullptr : &*it;
}

}  // namespace

std::string textOf(const json& record, std::string_view member) {
  const json* m = memberOf(record, member);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

std::optional<int64_t> countOf(const json& record, std::string_view member) {
  const json* m = memberOf(record, member);
  if (!m) return std::nullopt;
  if (m->is_number_integer()) return m->get<int64_t>();
  if (m->is_number_float()) {
    const double d = m->get<double>();
    // 50.0 reads as 50, while 50.5 reads as nothing. The 9e15 bound lies just under 2^53, where
    // doubles still hold whole numbers exactly, and keeps the cast within int64_t.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

bool isTrue(const json& record, std::string_view member) {
  const json* m = memberOf(record, member);
  return m && m->is_boolean() && m->get<bool>();
}

const json* objectOf(const json& record, std::string_view member) {
  const json* m = memberOf(record, member);
  return m && m->is_object() ? m : nullptr;
}

const json& sessionsOf(const json& client) {
  const json* m = memberOf(client, "therapySessions");
  return m && m->is_array() ? *m : kEmptyList;
}

std::optional<StepDoneRecord> stepDoneRecord(const json& client, std::string_view sound, std::string_view step) {
  const json* bySound = objectOf(client, "stepDone");
  const json* steps = bySound ? objectOf(*bySound, sound) : nullptr;
  // A missing or non-object level ends the walk with nullptr.
  const json* r = steps ? objectOf(*steps, step) : nullptr;
  if (!r) return std::nullopt;
  StepDoneRecord out{textOf(*r, "date"), textOf(*r, "how"), textOf(*r, "by"), std::nullopt, std::nullopt};
  // Any truthy unlock time reopens the step; an empty or wrongly typed one is no unlock.
  if (std::string at = textOf(*r, "unlockedAt"); !at.empty()) out.unlockedAt = at;
  if (std::string by = textOf(*r, "unlockedBy"); !by.empty()) out.unlockedBy = by;
  return out;
}

const json* stepProgRecord(const json& client, std::string_view sound, std::string_view step) {
  const json* bySound = objectOf(client, "stepProg");
  const json* steps = bySound ? objectOf(*bySound, sound) : nullptr;
  return steps ? objectOf(*steps, step) : nullptr;
}

std::optional<TherapyState> lastTherapyState(const json& client) {
  const json* s = objectOf(client, "lastTherapyState");
  if (!s) return std::nullopt;
  TherapyState out{textOf(*s, "sound"), textOf(*s, "level"), textOf(*s, "position")};
  // A sound or a level alone is enough to keep the state; a position alone is not.
  if (out.sound.empty() && out.level.empty()) return std::nullopt;
  return out;
}

}  // namespace mw
