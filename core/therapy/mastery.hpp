#pragma once
// The pass rules that read scores: the word screen's daily mastery (three blocks of 10 with at
// least 8 independent-or-cued each), the three good days in a row of a word position, and the
// word screen's block pills. One function per rule; every caller uses it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.hpp"

namespace mw {

enum class Response { Independent, Cued, Incorrect };
std::optional<Response> responseFromName(std::string_view name);  // "independent", "cued", "incorrect"
const char* responseName(Response r);

// Met when there are at least 30 scores, their number is a multiple of 10, and each of the last
// three blocks of 10 has at least 8 independent-or-cued scores.
bool dailyMasteryMet(const std::vector<Response>& history);

// A session record's trials (the stored `trials`, else the sum of the three counts) and its
// percentage (`independentPct`, else independent ÷ trials rounded half up).
int64_t recordTrials(const json& record);
int recordPercent(const json& record);

// The word steps: saved level, position and syllable length.
struct WordStep {
  std::string_view id, level, position;
  bool multiSyllable;
  std::string_view label, subtitle;
};
const std::vector<WordStep>& wordSteps();
const WordStep* wordStep(std::string_view id);
// word-i, word-f, wordm-i, wordm-f, wordm-m (Cluster Words has no position).
bool isWordPositionStep(std::string_view id);

// Good days of a word position: UTC days with a counted percentage of 80 or more. Counted are
// the client's records of the sound dated after `sinceMs` (when given) with the level, the
// position (or none; every record when `position` is empty) and at least 3 trials; with
// `withBaseline`, for level "word", also a sound baseline's result for the position when it
// has at least 3 trials. Sorted, without duplicates.
std::vector<std::string> goodDays(const json& client, std::string_view sound, std::string_view position,
                                  std::string_view level, std::optional<int64_t> sinceMs, bool withBaseline);
// The longest run of good days that follow each other (one calendar day apart).
int longestDayRun(const std::vector<std::string>& sortedDays);
// 80 when three good days in a row (baselines included) are found, else nothing.
std::optional<int> wordPosMastery(const json& client, std::string_view sound, std::string_view position,
                                  std::string_view level, std::optional<int64_t> sinceMs);
// A word step's rule met by the stored records after its last unlock.
bool wordStepMastered(const json& client, std::string_view sound, std::string_view step);
// When the step was last unlocked (its step-done record, else its stage progress), or nothing.
std::optional<int64_t> lastUnlock(const json& client, std::string_view sound, std::string_view step);

// The word screen's three block pills of the current set of 30 scores.
struct BlockPill {
  enum class State { Full, Current, Later } state;
  int number;  // 1..3
  int good;    // independent + cued among its scores
  int done;    // scores in the block
  std::string text;   // "✓ Block 1: 8/10", "Block 2: 4/10", "Block 3"
  std::string tone;   // "good", "short" (a full block below 8), "" otherwise
};
struct BlockPills {
  int set;  // 0-based set of 30 shown
  std::vector<BlockPill> pills;
};
BlockPills blockPills(const std::vector<Response>& history);

}  // namespace mw
