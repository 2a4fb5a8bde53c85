#pragma once
// The step ladder of a target sound: five groups of steps from hearing the sound to retelling a
// story, filtered per sound and client, and the rules that walk it (which step is done, which
// is optional, which comes next, and where an old step id belongs now).
//
// Groups and steps, in order (a group left without steps disappears; the rest are numbered
// "Phase 1 · …", "Phase 2 · …"):
//   group-foundation  ear-training isolation
//   group-syl         sy-tv sy-tvtv sy-vt sy-tvt sy-vtv sy-var   (NG: only sy-vt sy-vtv;
//                                                                 H W Y: no sy-vt sy-tvt)
//   group-realwords   word-i word-f minpairs-real wordm-i wordm-f wordm-m clusters
//                     (positions the sound cannot take are dropped, and steps without usable
//                     pictures; clusters never for J CH DH ZH)
//   group-phrases     phrase                                     (not for adult clients)
//   group-sentences   sentence story                             (story not for adult clients)
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.hpp"

namespace mw {

struct LadderStep {
  std::string id, label, subtitle;
};
struct LadderGroup {
  std::string id, title, colour;  // title with its phase number
  std::vector<LadderStep> steps;
};

struct LadderOptions {
  // Whether a word step (a position step or clusters) has usable pictures for the vocabulary
  // chosen in the setup. Unset: each position the sound can take is offered, and clusters.
  std::function<bool(std::string_view sound, std::string_view step)> pictureStepAvailable;
  // Whether the real-word pairs are optional for this client (no substitution in the sound
  // baseline, or no pairs for the heard errors). Unset: never optional.
  std::function<bool()> pairsOptional;
};

bool isAdultClient(const json& client);
bool isSyllableStep(std::string_view id);        // sy-…
bool isLegacySyllableStep(std::string_view id);  // old tiers and list steps
// The ladder label; the id itself for an id that is no step.
std::string stepLabelOf(std::string_view step);
// The short names of the home list's progress line ("Words · beginning", …).
std::string stepShortLabel(std::string_view step);

// One client's ladder for one sound. Reads the client record it was made from, so it lives no
// longer than that record (one command).
class Ladder {
 public:
  Ladder(const json& client, std::string sound, LadderOptions options = {});

  const std::string& sound() const { return sound_; }
  const std::vector<LadderGroup>& groups() const { return groups_; }
  const std::vector<std::string>& steps() const { return steps_; }
  bool contains(std::string_view step) const;

  bool isDone(std::string_view step) const;
  bool isOptional(std::string_view step) const;
  // For a word position step, an earlier word position step that is still open comes first;
  // otherwise the first later step that is neither done nor optional. Nothing when none is left.
  std::optional<std::string> nextOpenStep(std::string_view step) const;
  // Where an id met as a client's current step belongs on this ladder (old ids moved forward).
  std::string canonicalStep(std::string_view id, std::string_view position = {}) const;

 private:
  const json& client_;
  std::string sound_;
  LadderOptions options_;
  bool adult_;
  std::vector<LadderGroup> groups_;
  std::vector<std::string> steps_;
};

// In order: nothing without client, sound or step; a step-done record decides (done unless it
// was unlocked); stage progress marked mastered (steps passed before locks were kept); a word
// step whose rule the stored records meet.
bool isStepDone(const json& client, std::string_view sound, std::string_view step);

}  // namespace mw
