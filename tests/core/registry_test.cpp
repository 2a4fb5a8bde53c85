// The whole registry at once: every parameter that names a record declares the right the caller
// needs on it, so no handler can be reached with an id nobody checked.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/core.hpp"
#include "signed_in.hpp"
#include "store/memory_store.hpp"

namespace mw {
namespace {

bool namesARecord(const std::string& param) {
  return param == "id" || (param.size() > 2 && param.compare(param.size() - 2, 2, "Id") == 0);
}

// Parameters that look like record ids but are not checked by a record right, each with the
// reason it needs none.
const std::map<std::pair<std::string, std::string>, const char*> kNotRecords = {
    {{"setAppTheme", "id"}, "a colour theme's name, not a record"},
    {{"login", "targetUserId"}, "the account chosen among the signed-in person's own, checked by the password"},
    {{"switchWorkspace", "id"}, "a workspace the account has been in: the handler's own list decides"},
    {{"auditLogView", "clientId"}, "a filter over the administrator's own log"},
    {{"auditLogView", "userId"}, "a filter over the administrator's own log"},
    {{"exportAuditLog", "clientId"}, "a filter over the administrator's own log"},
    {{"exportAuditLog", "userId"}, "a filter over the administrator's own log"},
    {{"saveOrganization", "backupDelegatorId"}, "an account among the workspace's staff, which the handler's list decides"},
    {{"startTherapy", "rewardId"}, "one of the checked client's own rewards, looked up in its record"},
    {{"setTrialRecording", "mediaId"},
     "the recording just made for the caller's own running session (a stored rec_ id), which no client names yet"},
    {{"getPicture", "id"}, "a picture of the shared library"},
    {{"setPictureActive", "id"}, "a picture of the shared library"},
    {{"setPictureVocab", "id"}, "a picture of the shared library"},
    {{"savePictureDetails", "id"}, "a picture of the shared library"},
    {{"deletePicture", "id"}, "a picture of the shared library"},
};

TEST(Registry, EveryRecordParameterDeclaresItsRight) {
  Core core{CoreConfig{std::make_unique<MemoryStore>()}};
  const CommandRegistry& reg = core.registry();
  const auto names = reg.names();
  ASSERT_FALSE(names.empty());
  std::set<std::pair<std::string, std::string>> exceptionsUsed;
  for (const auto& name : names) {
    const Command* c = reg.find(name);
    ASSERT_NE(c, nullptr) << name;
    std::set<std::string> declared;
    for (const auto& rule : c->access.records) {
      declared.insert(rule.param);
      bool isParam = false;
      for (const auto& p : c->params) isParam = isParam || p.name == rule.param;
      EXPECT_TRUE(isParam) << name << " declares a right on `" << rule.param << "`, which it does not take";
    }
    for (const auto& p : c->params) {
      if (!namesARecord(p.name) || declared.count(p.name)) continue;
      if (kNotRecords.count({name, p.name})) {
        exceptionsUsed.insert({name, p.name});
        continue;
      }
      ADD_FAILURE() << name << " takes the record id `" << p.name << "` without declaring the right it needs on it";
    }
  }
  // An exception for a command or parameter that no longer exists is a stale excuse.
  for (const auto& [key, why] : kNotRecords)
    EXPECT_TRUE(exceptionsUsed.count(key)) << key.first << "." << key.second << " (" << why << ") is no longer taken";
}

// Commands anybody may call before signing in: the start panels, sign-in and sign-up, what the
// start document needs. Every other command needs a session; a new one that does not is added
// here on purpose.
TEST(Registry, OnlyTheStartCommandsWorkWithNobodySignedIn) {
  const std::set<std::string> kAnyone = {
      "appInfo", "checkPictureTags", "checkSetupStep", "createUser", "getAppTheme", "getSessionUser", "getTerms",
      "hasAnyUsers", "login", "logout", "markWelcomeSeen", "noteMissingAudio", "noteVoiceMissing", "parentSignup",
      "passwordChecklist", "recoverWithCode", "resetAdminWithOwnerKey", "securityQuestionList", "seedTherapyDatabase",
      "setAppTheme", "setupInstallation", "signIn", "startState", "toggleQuietMode", "touchSession", "vaultFlush",
      "vaultState", "vortaMissingAudio", "vortaMissingVoiceCSV", "vortaQuiet",
      // The ways back in, from the sign-in panel.
      "showSecurityQuestions", "recoverWithAnswers",
      // The PIN screen: the registry refuses every command needing a session while it is up, and
      // the watcher must reach a timed-out session; each checks the signed-in person itself.
      "lockApp", "unlockApp", "verifyPasswordForPinReset", "saveNewPin", "watchSession",
  };
  Core core{CoreConfig{std::make_unique<MemoryStore>()}};
  const auto names = core.registry().names();
  ASSERT_FALSE(names.empty());
  std::set<std::string> open;
  for (const auto& name : names)
    if (core.registry().find(name)->access.level == Access::Level::Anyone) open.insert(name);
  EXPECT_EQ(open, kAnyone);
}

json sample(ArgType type) {
  switch (type) {
    case ArgType::Integer:
    case ArgType::Unsigned:
    case ArgType::Number: return 1;
    case ArgType::Boolean: return false;
    case ArgType::Object: return json::object();
    case ArgType::List: return json::array();
    case ArgType::Text:
    case ArgType::Any: return "x";
  }
  return nullptr;
}

// Reproduced: logAction with "target": null and grantTemporaryAccess with "childId": null
// answered "Something went wrong in …: [json.exception.type_error.302] …". Every command, called
// by a signed-in administrator with each optional argument null, answers in its own words.
TEST(Registry, NullOptionalArgumentsAreArgumentsNotGiven) {
  Core core{CoreConfig{std::make_unique<MemoryStore>()}};
  test::signInFirstAdministrator(core);
  // The ones that end the session come last, so every other runs signed in.
  const std::set<std::string> endTheSession = {"declineTerms", "deleteMyAccount", "deleteWorkspace", "logout"};
  std::vector<std::string> order;
  for (const auto& name : core.registry().names())
    if (!endTheSession.count(name)) order.push_back(name);
  ASSERT_FALSE(order.empty());
  order.insert(order.end(), endTheSession.begin(), endTheSession.end());
  for (const auto& name : order) {
    const Command* c = core.registry().find(name);
    ASSERT_NE(c, nullptr) << name;
    json args = json::object();
    for (const auto& p : c->params) args[p.name] = p.required ? sample(p.type) : json(nullptr);
    Outcome o = core.call(name, args);
    const std::string said = o.ok ? o.value.dump() : o.error;
    EXPECT_EQ(said.find("json.exception"), std::string::npos) << name << ": " << said;
    EXPECT_NE(said, somethingWentWrong(name)) << name << " failed unforeseen";
  }
}

}  // namespace
}  // namespace mw
