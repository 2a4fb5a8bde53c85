/*
 * Builds the list of steps a client can take for one sound and walks it by what the client's
 * record says is done. The constructor filters one fixed table into groups_ for display and steps_
 * for searching, both in table order. nextOpenStep first moves the given id onto this ladder
 * through canonicalStep, then asks isDone and isOptional about the candidates. Done states are
 * read from the client at each call, while the set of steps stays as it was at construction.
 */
#include "therapy/ladder.hpp"

#include <algorithm>
#include <array>

#include "therapy/client_fields.hpp"
#include "therapy/mastery.hpp"
#include "therapy/sounds.hpp"

namespace mw {
namespace {

// The views point at string literals in the table, so they stay valid for the whole program.
struct StepDef {
  std::string_view id, label, subtitle, shortLabel;
};
struct GroupDef {
  std::string_view id, title, colour;
  std::vector<StepDef> steps;
};

// Built once on first use. The order of rows is the order of the ladder, and "next" and "earlier"
// depend on it.
const std::vector<GroupDef>& groupDefs() {
  static const std::vector<GroupDef> defs = {
      {"group-foundation", "Foundations — Ear Training & Isolation", "#af52de",
       {{"ear-training", "Ear Training", "Judge the Robot", "Ear Training"},
        {"isolation", "Isolation", "14 reps required", "Isolation"}}},
      {"group-syl", "Syllables — non-words", "#0071e3",
       {{"sy-tv", "TV", "Target + vowel · pV", "TV"},
        {"sy-tvtv", "TV-TV", "Same syllable twice · pV-pV", "TV-TV"},
        {"sy-vt", "VT", "Vowel + target · Vp", "VT"},
        {"sy-tvt", "TVT", "Target at both ends · pVp", "TVT"},
        {"sy-vtv", "V-TV", "Vowel bridge · V-pV", "V-TV"},
        {"sy-var", "Variegated", "Vowel · place · stress change", "Variegated"}}},
      {"group-realwords", "Real Words", "#34c759",
       {{"word-i", "Monosyllabic Words · Beginning", "1 syllable · sound at the start", "Words · beginning"},
        {"word-f", "Monosyllabic Words · End", "1 syllable · sound at the end", "Words · end"},
        {"minpairs-real", "Real-Word Min Pairs",
         "Meaning contrast · after 1-syllable words, before longer & cluster words", "Minimal pairs"},
        {"wordm-i", "Multisyllabic Words · Beginning", "2+ syllables · sound at the start", "Long words · beginning"},
        {"wordm-f", "Multisyllabic Words · End", "2+ syllables · sound at the end", "Long words · end"},
        {"wordm-m", "Multisyllabic Words · Middle", "2+ syllables · sound in the middle", "Long words · middle"},
        {"clusters", "Cluster Words", "Highest TMS load", "Cluster words"}}},
      {"group-phrases", "Phrases", "#ff3b30", {{"phrase", "Carrier Phrases", "2-3 word phrases", "Phrases"}}},
      {"group-sentences", "Sentences & Narrative", "#ff3b30",
       {{"sentence", "Short Sentences", "Prosodic load", "Sentences"},
        {"story", "Narrative Context", "3-4 sentence retell", "Story"}}},
  };
  return defs;
}

const StepDef* stepDef(std::string_view id) {
  for (const auto& g : groupDefs())
    for (const auto& s : g.steps)
      if (s.id == id) return &s;
  return nullptr;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The syllable step an old syllable id moves to, "" for an id that is not one.
std::string_view legacySyllableTarget(std::string_view id) {
  // Ids starting "tvt-t" do not match "tv-t", since their third character is a t and not a dash,
  // so they reach their own line below.
  if (startsWith(id, "tv-t") || id == "syllable-cv") return "sy-tv";
  if (id == "redup-cv") return "sy-tvtv";
  if (startsWith(id, "vt-t") || id == "syllable-vc" || id == "redup-vc" || id == "variegated-vc") return "sy-vt";
  if (startsWith(id, "tvt-t") || startsWith(id, "tvc-t") || startsWith(id, "cvt-t") || startsWith(id, "logatom"))
    return "sy-tvt";
  if (startsWith(id, "intervocalic") || startsWith(id, "diphthong")) return "sy-vtv";
  if (id == "variegated-cv" || id == "heterorganic" || id == "cluster-logatom") return "sy-var";
  return {};
}

// Expects a syllable step id; sounds not listed keep all the syllable steps.
bool syllableStepFits(std::string_view sound, std::string_view step) {
  if (sound == "NG") return step == "sy-vt" || step == "sy-vtv";  // no syllable starts with /ŋ/
  if (sound == "H" || sound == "W" || sound == "Y") return step != "sy-vt" && step != "sy-tvt";  // never final
  return true;
}

}  // namespace

// A missing or different profile type reads as not adult.
bool isAdultClient(const json& client) { return textOf(client, "profileType") == "adult"; }
bool isSyllableStep(std::string_view id) { return startsWith(id, "sy-"); }
bool isLegacySyllableStep(std::string_view id) { return !legacySyllableTarget(id).empty(); }

std::string stepLabelOf(std::string_view step) {
  if (const StepDef* d = stepDef(step)) return std::string(d->label);
  return std::string(step);
}

std::string stepShortLabel(std::string_view step) {
  if (const StepDef* d = stepDef(step)) return std::string(d->shortLabel);
  return std::string(step);
}

Ladder::Ladder(const json& client, std::string sound, LadderOptions options)
    : client_(client), sound_(std::move(sound)), options_(std::move(options)), adult_(isAdultClient(client)) {
  int phase = 0;
  for (const auto& g : groupDefs()) {
    // The title stays empty until the group is known to have steps, because its phase number
    // depends on that.
    LadderGroup group{std::string(g.id), {}, std::string(g.colour), {}};
    for (const auto& s : g.steps) {
      bool keep = true;
      if (isSyllableStep(s.id)) keep = syllableStepFits(sound_, s.id);
      if (const WordStep* w = wordStep(s.id)) {
        // A word step without a position is decided by the sound alone, as there is no position to
        // test.
        if (w->position.empty())
          keep = sound_ != "J" && sound_ != "CH" && sound_ != "DH" && sound_ != "ZH";
        else
          keep = positionPossible(sound_, w->position);
        // The picture check runs only for steps the sound has already passed, so it can remove a
        // step but never bring one back.
        if (keep && options_.pictureStepAvailable) keep = options_.pictureStepAvailable(sound_, s.id);
      }
      if ((s.id == "phrase" || s.id == "story") && adult_) keep = false;
      if (keep) group.steps.push_back({std::string(s.id), std::string(s.label), std::string(s.subtitle)});
    }
    if (group.steps.empty()) continue;
    // The number rises only for groups that are kept. For an adult the phrases group is dropped,
    // so with the first three groups present the sentences become Phase 4 instead of 5.
    group.title = "Phase " + std::to_string(++phase) + " · " + std::string(g.title);
    // steps_ repeats the ids of groups_ in the same order; both must be filled together or
    // searches and display would disagree.
    for (const auto& s : group.steps) steps_.push_back(s.id);
    groups_.push_back(std::move(group));
  }
}

bool Ladder::contains(std::string_view step) const {
  return std::find(steps_.begin(), steps_.end(), step) != steps_.end();
}

bool Ladder::isDone(std::string_view step) const { return isStepDone(client_, sound_, step); }

bool Ladder::isOptional(std::string_view step) const {
  if (step == "word-fixer") return true;
  // The callback is asked at each call and not stored, so the answer can change during the
  // ladder's life.
  if (step == "minpairs-real") return options_.pairsOptional && options_.pairsOptional();
  return false;
}

std::optional<std::string> Ladder::nextOpenStep(std::string_view stepId) const {
  // An old id is moved first, as the search below finds only ids on this ladder.
  const std::string step = canonicalStep(stepId);
  const auto at = std::find(steps_.begin(), steps_.end(), step);
  if (at == steps_.end()) return std::nullopt;
  // This may lead backwards: from wordm-i with word-f still open, the answer is word-f. The scan
  // takes the earliest open position step and does not look at steps of other kinds.
  if (isWordPositionStep(step))
    for (auto it = steps_.begin(); it != at; ++it)
      if (isWordPositionStep(*it) && !isDone(*it)) return *it;
  // The search starts after the current step, so the step itself is not returned even when it is
  // still open.
  for (auto it = at + 1; it != steps_.end(); ++it)
    if (!isDone(*it) && !isOptional(*it)) return *it;
  return std::nullopt;
}

std::string Ladder::canonicalStep(std::string_view id, std::string_view position) const {
  // An id already on the ladder is kept as it is, and the position is then ignored.
  if (contains(id)) return std::string(id);
  // An adult has no phrase step; the sentences are the next step up, not the start of the ladder.
  if (id == "phrase" && adult_ && contains("sentence")) return "sentence";
  if (std::string_view to = legacySyllableTarget(id); !to.empty()) {
    if (contains(to)) return std::string(to);
    // The mapped step may not suit the sound: for H an old "vt-t" id maps to sy-vt, which H lacks,
    // so the first syllable step, sy-tv, is used.
    for (const auto& s : steps_)
      if (isSyllableStep(s)) return s;
    return "isolation";
  }
  // Old word ids (and word steps this sound or vocabulary does not offer): the step of the
  // level and position, else the first of the same family, else the first word step.
  std::string_view level = id;
  // A cluster or pair step that this ladder lacks is treated as a plain word level, so it lands on
  // a "word-" step when there is one.
  if (id == "clusters" || id == "minpairs-real") level = "word";
  if (const WordStep* w = wordStep(id)) level = w->level == "clusters" ? "word" : w->level;
  if (level == "word" || level == "word-clusters") {
    // The exact level and position come first, so a stored position is kept where the ladder still
    // offers it.
    if (!position.empty())
      for (const auto& w : wordSteps())
        if (w.level == level && w.position == position && contains(w.id)) return std::string(w.id);
    // The dash matters: "word-" does not match "wordm-i", so short and long words stay apart.
    const std::string_view family = level == "word" ? "word-" : "wordm-";
    for (const auto& s : steps_)
      if (startsWith(s, family)) return s;
    // Reached when the family has no step left; any word step is nearer than going back to
    // isolation.
    for (const auto& s : steps_)
      if (wordStep(s)) return s;
  }
  // Ids that match no rule above also end here.
  return "isolation";
}

bool isStepDone(const json& client, std::string_view sound, std::string_view step) {
  if (!client.is_object() || sound.empty() || step.empty()) return false;
  // A step-done record ends the decision either way. With unlockedAt set the step is open even if
  // its progress still says mastered or the session records meet the word rule; without this early
  // return, unlocking would have no effect on such steps.
  if (auto done = stepDoneRecord(client, sound, step)) return !done->unlockedAt;
  if (const json* prog = stepProgRecord(client, sound, step); prog && isTrue(*prog, "mastered")) return true;
  // Only word steps can be done on session records alone; other steps need a step-done record or
  // the mastered mark.
  if (wordStep(step)) return wordStepMastered(client, sound, step);
  return false;
}

}  // namespace mw
