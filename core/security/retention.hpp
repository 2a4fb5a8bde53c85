#pragma once
// How long what is kept may be kept: the automatic copies (the 7 newest days) and the voice
// recordings (erased after 10 days; story retellings also at sign-out after 7).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw {

inline constexpr int kCopiesKept = 7;
inline constexpr const char* kBeforeRestoreCopy = "before-restore";
inline constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;
inline constexpr int64_t kRecordingKeepMs = 10 * kDayMs;
inline constexpr int64_t kStoryRecordingKeepMs = 7 * kDayMs;

// The dated copies ("YYYY-MM-DD") to delete so that the newest kCopiesKept stay; the
// before-restore copy is never among them.
std::vector<std::string> copiesBeyondKept(std::vector<std::string> days);

// Whether a media id is a voice recording the erasure looks at (rec_, guided_rec_, story-rec_).
bool isErasableRecording(std::string_view mediaId);
// The time an id carries at its end: a 13-digit millisecond time, or a local date and time
// "YYYY-MM-DD_HH-MM-SS" (also "YYYY-MM-DD_HHMMSS"); the earlier when both are there.
std::optional<int64_t> timeInMediaId(std::string_view mediaId);
// A recording's age: the earliest of the time in its id and when the program first saw it.
int64_t recordingSince(std::string_view mediaId, std::optional<int64_t> firstSeen, int64_t now);

}  // namespace mw
