#pragma once
// What a signed-in person does with their own account: change the password, accept the terms,
// delete the account.
#include <string_view>

#include "util/result.hpp"

namespace mw {

class Context;

// "Change Password". While the password is a temporary one an administrator made, the new one
// must differ from it.
Status changeOwnPassword(Context& ctx, std::string_view current, std::string_view next, std::string_view confirm);

Status acceptTerms(Context& ctx);
// Writes the refusal and signs out (signOut).
void declineTerms(Context& ctx);

// The checks before "Delete My Account" asks a second time: DELETE typed, the password right.
Status checkDeleteMyAccount(Context& ctx, std::string_view typed, std::string_view password);
// Removes the signed-in account and signs out. The account's workspace goes with everything in
// it (family accounts, clients, professionals) when it is the account's own: no other account
// uses it, or — for a staff account — only the families of its clients do. Professional
// records of the account go everywhere, and off every client's care team.
Status deleteMyAccount(Context& ctx, std::string_view typed, std::string_view password, std::string_view typedAgain);

}  // namespace mw
