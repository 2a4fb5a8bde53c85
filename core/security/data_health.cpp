/*
 * Checks the three stored texts in turn and gathers every finding in one DataHealth, as sentences
 * for the person plus running counts. A text that is absent or cannot be parsed ends only its own
 * part, so the other parts are still checked. Nothing is repaired or written.
 */
#include "security/data_health.hpp"

#include <set>

namespace mw {
namespace {

using json = nlohmann::json;

std::string textOf(const json& record, const char* member) {
  auto it = record.find(member);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Parsing runs without exceptions: broken JSON gives a discarded value, which fails the object
// test like any other wrong type.
void checkTherapy(const std::optional<std::string>& text, DataHealth& h) {
  if (!text) return h.problems.push_back("There is no client data.");
  const json db = json::parse(*text, nullptr, false);
  if (!db.is_object()) return h.problems.push_back("The client data cannot be read (damaged).");
  const auto children = db.find("children");
  if (children == db.end() || !children->is_array()) {
    h.problems.push_back("The client list is missing.");
  } else {
    std::set<std::string> ids;
    // Counts each entry from 1, including those that are not objects, so the number matches the
    // place in the list. For a null followed by a sound client, the report names Client #1 while
    // counts.clients ends at 1.
    int position = 0;
    for (const json& c : *children) {
      ++position;
      if (!c.is_object()) {
        h.problems.push_back("Client #" + std::to_string(position) + " has no ID.");
        continue;
      }
      ++h.counts.clients;
      const std::string id = textOf(c, "id"), name = textOf(c, "name");
      if (id.empty()) h.problems.push_back("Client #" + std::to_string(position) + " has no ID.");
      else if (!ids.insert(id).second) h.problems.push_back("Two clients have the same ID (" + (name.empty() ? id : name) + ").");
      if (name.empty()) h.problems.push_back("A client has no name.");
      // A client without this member is fine and adds no sessions; a member that is present but
      // not a list, null included, is reported.
      if (auto s = c.find("therapySessions"); s != c.end()) {
        if (s->is_array()) h.counts.sessions += static_cast<int>(s->size());
        else h.problems.push_back("The sessions of " + (name.empty() ? std::string("a client") : name) + " are damaged.");
      }
    }
  }
  // Unlike the client list, which may be empty, an empty picture library counts as a problem.
  const auto pictures = db.find("pictureLibrary");
  if (pictures == db.end() || !pictures->is_array() || pictures->empty())
    h.problems.push_back("The picture library is missing or empty.");
  else
    h.counts.pictures = static_cast<int>(pictures->size());
}

void checkAccounts(const std::optional<std::string>& text, DataHealth& h) {
  if (!text) return h.problems.push_back("The account list is missing.");
  const json auth = json::parse(*text, nullptr, false);
  if (!auth.is_object()) return h.problems.push_back("The accounts cannot be read (damaged).");
  const auto users = auth.find("users");
  if (users == auth.end() || !users->is_array()) return h.problems.push_back("The account list is missing.");
  bool damaged = false;
  for (const json& u : *users) {
    // Damaged entries are counted too, so the total is the length of the list.
    ++h.counts.users;
    if (!u.is_object() || textOf(u, "email").empty() || textOf(u, "role").empty()) damaged = true;
  }
  // One line, however many: the person needs to know that, not which.
  if (damaged) h.problems.push_back("An account is damaged (no email or role).");
}

}  // namespace

DataHealth checkStoredData(const std::optional<std::string>& therapy, const std::optional<std::string>& auth,
                           const std::optional<std::string>& system) {
  DataHealth h;
  checkTherapy(therapy, h);
  checkAccounts(auth, h);
  // Absent settings are no problem; only a stored text that is not a JSON object is.
  if (system && !json::parse(*system, nullptr, false).is_object())
    h.problems.push_back("The settings cannot be read (damaged).");
  return h;
}

std::string countsLine(const DataCounts& c) {
  return std::to_string(c.clients) + " clients · " + std::to_string(c.sessions) + " sessions · " +
         std::to_string(c.users) + " accounts";
}

nlohmann::json countsJson(const DataCounts& c) {
  return {{"clients", c.clients}, {"sessions", c.sessions}, {"pictures", c.pictures}, {"users", c.users}};
}

}  // namespace mw
