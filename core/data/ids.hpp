#pragma once
// Record ids: the current time in milliseconds in base 36, then random base-36 characters
// (lower-case letters and digits), with a kind prefix where the record has one:
//   uid(ctx)               "mjf3k2q0x7a9b2"     clients, sessions, most records
//   uid(ctx, "org_")       "org_mjf3k2q0x7a9b2" workspaces
//   uid(ctx, "aud_", 4)    "aud_mjf3k2q0x7a9"   audit entries and accounts (usr_) take 4
// The random part is not secret: ids only need to be unique on one device.
#include <cstdint>
#include <string>
#include <string_view>

namespace mw {

class Context;

std::string toBase36(uint64_t value);
std::string uid(Context& ctx, std::string_view prefix = {}, int randomChars = 6);

}  // namespace mw
