/*
 * Locks a therapy step once it is passed, reopens it on request, and offers to continue a session
 * that was left open. The lock is a record under stepDone, by sound and step, in the client's
 * data: markStepDone writes it whole, while applyHardUnlock adds the unlock to it and keeps the
 * rest. In markStepDone and answerResume the audit line follows only after changeClient has
 * succeeded. Resuming takes two calls that share ResumeState: resumeQuestion keeps the marker it
 * asks about, and answerResume uses it up.
 */
#include "therapy/step_locks.hpp"

#include "command/context.hpp"
#include "records/clients.hpp"
#include "records/workspaces.hpp"
#include "security/audit.hpp"
#include "security/vault_keys.hpp"
#include "therapy/client_fields.hpp"
#include "therapy/markup.hpp"
#include "therapy/sounds.hpp"
#include "therapy/therapy_store.hpp"
#include "util/clock.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// Replaces a missing or non-object member with an empty object, so callers can write below it at
// once. The result points into holder and must be used before holder changes.
json& objectMember(json& holder, std::string_view member) {
  json& m = holder[std::string(member)];
  if (!m.is_object()) m = json::object();
  return m;
}

// "S-step" label + " /S/" as the audit lines write a step.
std::string auditStep(std::string_view step, std::string_view sound) {
  return stepLabelOf(step) + " /" + std::string(sound) + "/";
}

struct ResumeState {
  std::string askedFor;  // the account asked (or found nothing to ask) while signed in
  std::optional<json> pending;
};

}  // namespace

StepDoneOutcome markStepDone(Context& ctx, std::string_view clientId, std::string_view sound, std::string_view step,
                             std::string_view how, bool keepNext, const LadderOptions& ladder) {
  StepDoneOutcome out{Status::success(), {std::string(clientId), std::string(sound), std::string(step), std::nullopt},
                      std::nullopt};
  const std::optional<json> before = readClient(ctx, clientId);
  if (!before) {
    out.status = Status::failure(kClientGoneMessage);
    return out;
  }
  // Taken before the write, since afterwards the step has a record in any case. An unlock keeps
  // the record, so passing a reopened step gives no second certificate.
  const bool hadRecord = stepDoneRecord(*before, sound, step).has_value();
  const std::string by = ctx.session().name;
  out.status = changeClient(ctx, clientId, [&](json& c) {
    // Assigns a whole new object, so unlockedAt and unlockedBy from an earlier unlock disappear
    // and the step is locked again.
    objectMember(objectMember(c, "stepDone"), sound)[std::string(step)] =
        json{{"date", isoTime(ctx.clock().nowMs())}, {"how", how}, {"by", by}};
    // Here the client's current step stays as stored and is only reported back.
    if (keepNext) {
      if (auto last = lastTherapyState(c); last && !last->level.empty()) out.passed.next = last->level;
      return;
    }
    // The ladder is built from c after the new record is written, so it works on the updated
    // steps. When no open step follows, lastTherapyState is left as it was.
    out.passed.next = Ladder(c, std::string(sound), ladder).nextOpenStep(step);
    if (out.passed.next) c["lastTherapyState"] = json{{"sound", sound}, {"level", *out.passed.next}, {"position", ""}};
  });
  if (!out.status) return out;
  const std::optional<json> client = readClient(ctx, clientId);
  logAction(ctx, "step_done", "child", clientId, client ? textOf(*client, "name") : "",
            auditStep(step, sound) + " done and locked (" + std::string(how) + ")");
  // A `how` with "skip" in it, in any letter case, gives no certificate: "Skipped" is refused,
  // "80% on 3 days in a row" is accepted.
  if (!hadRecord && asciiLower(how).find("skip") == std::string::npos && step != "ear-training" && client) {
    std::string childName = textOf(*client, "preferredName");
    if (childName.empty()) childName = textOf(*client, "name");
    out.certificate = json{{"childName", childName.empty() ? "Client" : childName},
                           {"stageName", asciiUpper(stepLabelOf(step)) + " — " + soundIpa(sound)},
                           {"clinicianName", by.empty() ? "Clinician" : by}};
  }
  return out;
}

// The result is already escaped, so the dialogs insert it as it is; escaping it again would show
// the escape codes.
std::string stepWhat(std::string_view step, std::string_view sound) {
  return escapeMarkup(stepLabelOf(step) + " for /" + soundLower(sound) + "/");
}

std::optional<Question> unlockQuestion(Context& ctx, const json& client, std::string_view sound, std::string_view step) {
  if (vortaStepFree(ctx.session())) return std::nullopt;
  const std::string what = stepWhat(step, sound);
  Question q{"unlock", "🔓 Hard unlock", {}, {"🔓 Unlock"}, "UNLOCK"};
  if (vortaIsFam(ctx.session())) {
    q.message = "<strong>" + what +
                "</strong> is locked. Your clinician planned the steps in this order, so each one builds on the one "
                "before.<br><br>⚠️ <strong>Please be sure you know what you are doing</strong> — for example, your "
                "clinician told you to open it. Opening a step too early can make practice harder for your "
                "child.<br><br>The unlock is written in the record. Type <strong>UNLOCK</strong> to open it.";
    return q;
  }
  // Stays empty when there is no record or its date cannot be read; the question then gives no
  // date.
  std::string extra;
  if (auto done = stepDoneRecord(client, sound, step); done)
    if (auto when = parseIsoTime(done->date))
      extra = "<br>Done on " + localDate(*when) + " (" + escapeMarkup(done->how) + ").";
  q.message = "<strong>" + what + "</strong> is <strong>done</strong> and locked, so time goes to the next step." + extra +
              "<br><br>Unlock it only if the client needs more practice. Passing it again locks it again. The unlock "
              "is written in the audit log.";
  return q;
}

void applyHardUnlock(Context& ctx, json& client, std::string_view sound, std::string_view step) {
  const std::string now = isoTime(ctx.clock().nowMs());
  const std::string& by = ctx.session().name;
  json& steps = objectMember(objectMember(client, "stepDone"), sound);
  json& record = steps[std::string(step)];
  // A step without a record gets one with an empty date, so that the unlock has a place to be
  // written.
  if (!record.is_object()) record = json{{"date", ""}, {"how", "mastered earlier"}, {"by", by}};
  record["unlockedAt"] = now;
  record["unlockedBy"] = by;
  // Each level is checked before it is entered, because operator[] on a missing key would add an
  // empty entry to the client.
  json* progBySound = client.contains("stepProg") && client["stepProg"].is_object() && client["stepProg"].contains(sound)
                          ? &client["stepProg"][std::string(sound)]
                          : nullptr;
  if (progBySound && progBySound->is_object() && progBySound->contains(step) && (*progBySound)[std::string(step)].is_object()) {
    json& prog = (*progBySound)[std::string(step)];
    prog["mastered"] = false;
    prog["unlockedAt"] = now;
    // Pass days are moved, not dropped: oldPassDays [a] and passDays [b, c] become [a, b, c] and
    // an empty list. The copy has to be made before passDays is emptied.
    json old = prog.contains("oldPassDays") && prog["oldPassDays"].is_array() ? prog["oldPassDays"] : json::array();
    if (prog.contains("passDays") && prog["passDays"].is_array())
      for (const auto& d : prog["passDays"]) old.push_back(d);
    prog["oldPassDays"] = std::move(old);
    prog["passDays"] = json::array();
  }
}

// An unlock by a parent or guardian who has to type the word writes two lines:
// step_unlocked_family, without the client's id or name, and then the general step_unlocked.
// Others write just the second.
void hardUnlockAudit(Context& ctx, const json& client, std::string_view sound, std::string_view step) {
  const Session& s = ctx.session();
  const std::string plain = withoutMarkup(stepLabelOf(step) + " for /" + soundLower(sound) + "/");
  std::string how;
  if (vortaStepFree(s)) {
    // Administrators, professionals and teachers reopen a step without typing: say so.
    how = "hard unlock (no word typed: opened freely as " + s.role + ")";
  } else {
    if (vortaIsFam(s)) logAction(ctx, "step_unlocked_family", {}, {}, {}, "Parent/guardian hard unlock: " + plain);
    how = "hard unlock (typed UNLOCK)";
  }
  logAction(ctx, "step_unlocked", "child", textOf(client, "id"), textOf(client, "name"),
            auditStep(step, sound) + " " + how + " for more practice");
}

Question lockGuardQuestion(Context& ctx, const json& client, std::string_view sound, std::string_view step) {
  const bool free = vortaStepFree(ctx.session());
  std::string when;
  if (auto done = stepDoneRecord(client, sound, step))
    if (auto t = parseIsoTime(done->date)) when = " (" + localDate(*t) + ")";
  // The empty last value means this question asks for no typed word; that belongs to
  // unlockQuestion.
  Question q{"lockGuard", "✅ Mastered", {}, {"➡ Go to the next step", free ? "↻ Keep practising" : "🔓 Unlock"}, ""};
  q.message = "<strong>" + stepWhat(step, sound) + "</strong> is mastered" + when +
              " and locked.<br>The app goes on to the next step." +
              (free ? "<br><br>You may also keep practising this step."
                    : "<br><br>For more practice on this step: Unlock (you will type UNLOCK).");
  return q;
}

// userId is empty when no one is signed in. resumeQuestion does not offer such a marker, because
// it needs a non-empty account id that matches.
json openSessionMarker(Context& ctx, const json& client, std::string_view sound, std::string_view step) {
  return {{"userId", ctx.session().userId.value_or("")},
          {"childId", textOf(client, "id")},
          {"name", displayName(client)},
          {"sound", sound},
          {"level", step},
          {"label", stepLabelOf(step)},
          {"at", isoTime(ctx.clock().nowMs())}};
}

std::optional<Question> resumeQuestion(Context& ctx, bool sessionRunning) {
  auto& st = ctx.state<ResumeState>();
  const std::string me = ctx.session().userId.value_or("");
  // These early returns leave askedFor alone, so a call during a running session or with the app
  // locked does not use up the one question.
  if (me.empty() || st.askedFor == me || sessionRunning || ctx.store().getItem(kAppLockedKey)) return std::nullopt;
  // Set before the marker is looked at, so finding none also counts as asked for this account.
  st.askedFor = me;
  st.pending.reset();
  auto marker = readOpenSessionMarker(ctx);
  if (!marker || textOf(*marker, "userId") != me) return std::nullopt;  // another account's marker stays
  if (!readClient(ctx, textOf(*marker, "childId"))) {
    removeOpenSessionMarker(ctx);
    return std::nullopt;
  }
  std::string when;
  if (auto t = parseIsoTime(textOf(*marker, "at"))) when = localDate(*t) + " " + localClockTime(*t).substr(0, 5);
  st.pending = *marker;
  return Question{"resume",
                  "Continue where you stopped?",
                  "The session with <strong>" + escapeMarkup(textOf(*marker, "name")) + "</strong> on /" +
                      escapeMarkup(soundLower(textOf(*marker, "sound"))) + "/ · <strong>" +
                      escapeMarkup(textOf(*marker, "label")) + "</strong> (" + when +
                      ") was not finished (the app or the computer was closed).<br><br>Continue at the same step?",
                  {"▶ Continue", "Not now"},
                  ""};
}

std::optional<std::string> answerResume(Context& ctx, bool continueSession) {
  auto& st = ctx.state<ResumeState>();
  // Only the account that was asked can answer; a question pending for another one stays
  // untouched.
  if (!st.pending || textOf(*st.pending, "userId") != ctx.session().userId.value_or("")) return std::nullopt;
  // The marker is copied first because its fields are needed after pending is reset. Clearing
  // pending before the client is changed means a second answer finds nothing to act on.
  const json marker = *st.pending;
  st.pending.reset();
  removeOpenSessionMarker(ctx);
  if (!continueSession) return std::nullopt;
  const std::string childId = textOf(marker, "childId"), sound = textOf(marker, "sound"), step = textOf(marker, "level");
  if (!changeClient(ctx, childId, [&](json& c) {
        c["lastTherapyState"] = json{{"sound", sound}, {"level", step}, {"position", ""}};
      }))
    return std::nullopt;
  const std::optional<json> client = readClient(ctx, childId);
  logAction(ctx, "resume_session", "child", childId, client ? textOf(*client, "name") : "",
            "Continued at " + textOf(marker, "label") + " /" + sound + "/ after an unfinished session");
  return childId;
}

}  // namespace mw
