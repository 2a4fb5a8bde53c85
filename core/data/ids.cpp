/*
 * Builds record ids by joining a prefix, the clock in base 36 and random digits drawn from the
 * same alphabet.
 */
#include "data/ids.hpp"

#include "command/context.hpp"

namespace mw {
namespace {
constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
}

std::string toBase36(uint64_t value) {
  std::string out;
  // Tested after dividing, so 0 still gives "0"; 71 gives z, then 1 in front: "1z".
  do {
    out.insert(out.begin(), kDigits[value % 36]);
    value /= 36;
  } while (value != 0);
  return out;
}

std::string uid(Context& ctx, std::string_view prefix, int randomChars) {
  std::string id(prefix);
  int64_t now = ctx.clock().nowMs();
  id += toBase36(uint64_t(now < 0 ? 0 : now));
  for (int i = 0; i < randomChars; ++i) id += kDigits[ctx.random().below(36)];
  return id;
}

}  // namespace mw
