/*
 * Holds the text of the terms and decides from the user's JSON whether an account still has to
 * accept them. The decision compares the version stored at acceptance with kTermsVersion and does
 * not look at the text.
 */
#include "security/terms.hpp"

#include "security/accounts.hpp"

namespace mw {

// The header's extern declaration gives this const external linkage; without that include it would
// be private to this file. Editing the text alone asks nobody again, so a change people must
// accept also needs a new kTermsVersion.
const std::string_view kTermsText = R"(Terms of Use and Privacy Policy

1. What Merrowind is. Merrowind is a workspace for assessing and treating speech-sound disorders. It supports the judgement of a qualified professional; it does not replace it. Clinical decisions stay with you.

2. Your responsibility. You use Merrowind only for clients you are entitled to treat, with the consent your profession and your law require. You keep your password, your PIN, your recovery code and the Owner Recovery Key to yourself, and you sign out or lock the screen when you step away.

3. Where the data lives. Every record stays on this computer, encrypted with the passwords of the people who use it. Merrowind never sends client data anywhere by itself. Data leaves this computer only when someone chooses to: a backup, a printed or saved document, an appointment message handed to a phone, or the exchange between the computers of one clinic on one local network.

4. The audit log. Every sign-in, every change of a record and every view of a client's file is written to an audit log that the program never deletes, so that your privacy officer can answer who saw or changed what, and when.

5. Losing access. Nobody, including the makers of Merrowind, can open the data without a password, a recovery code, the answers to the security questions or the Owner Recovery Key. Keep them safe; without them the data cannot be recovered.

6. No warranty. Merrowind is provided as it is. Keep your own backups.

By choosing "I Understand & Agree" you accept these terms. If you do not agree, you are signed out.)";

// True for an administrator or professional whose termsAccepted is absent, is not an object or
// names another version. Any other role, a missing one included, answers false.
bool needsTerms(const json& user) {
  const std::string role = field(user, "role");
  if (role != "admin" && role != "professional") return false;
  const json accepted = user.value("termsAccepted", json());
  return !accepted.is_object() || field(accepted, "version") != kTermsVersion;
}

}  // namespace mw
