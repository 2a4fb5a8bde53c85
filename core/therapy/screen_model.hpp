#pragma once
// What a therapy screen shows, as the core answers it: the model of the running session and the
// dialogs with their finished texts (record values escaped). The shapes are listed at the top of
// therapy_commands.hpp.
#include <optional>
#include <string>

#include "command/command.hpp"
#include "therapy/runner.hpp"
#include "therapy/step_locks.hpp"

namespace mw {

class Context;

namespace therapy {

// {ok: false, message[, title]}.
json refusal(std::string message, std::string title = {});
// {kind, title, message, buttons[, mustEqual]}.
json dialog(const Question& q);
json alertDialog(std::string kind, std::string title, std::string message, std::string button = "OK");

// Today's trials of the running step (nothing for a step without a day goal).
std::optional<int> todaysCount(Context& ctx, const TherapySession& s, const json& client);
std::string sessionGroup(const TherapySession& s);
// Block screens: the first item not yet scored (nothing once the block is done).
std::optional<size_t> activeItem(const TherapySession& s);
// The reward chosen in the setup, else the client's first, else nullptr.
const json* chosenReward(const TherapySession& s, const json& client);
std::string rewardName(const json* reward);

json screenModel(Context& ctx, const TherapySession& s, json dialogs = json::array());
// "daily" or "permanent".
json masteryDialog(const std::string& variant, const json& client, const TherapySession& s);
std::string lockLine(const std::optional<std::string>& next);

}  // namespace therapy
}  // namespace mw
