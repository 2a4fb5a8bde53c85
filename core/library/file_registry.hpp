#pragma once
// FILE_REGISTRY: media id → path of a built-in file, relative to dev-pictures/. It lives in
// memory only and is built once, in one fixed order, from the content tree, so no family can
// replace another's entries by arriving late:
//   1. the seed's fileRegistry            img_<id>, aud_<id>
//   2. the voice list                     wv6_<slug> → words-v6/<slug>.mp3
//   3. the word recordings                wa_<stem> → words-audio/<stem>_audio.mp3
//   4. pictures the library fixes add     np_i_/np_a_, tp_i_/tp_a_, img_tl_ (+ the sound of a
//                                         test picture the voice list lacks)
//   5. minimal-pair and ear-training pictures   mpp_<word>, earpic_<word>
//   6. phrase patterns                    phr_<name> → words/phrase-fix/<file>
//   7. pictures made for one phrase       phr2_<n> → words/phrase-fix-2/<file>
//   8. the phrase pictures' overrides     REGISTRY_OVERRIDES (last: they replace on purpose)
#include <map>
#include <string>
#include <string_view>

namespace mw {

class Context;
class ContentSource;

using FileRegistry = std::map<std::string, std::string, std::less<>>;

FileRegistry buildFileRegistry(const ContentSource& content);
// This Core's registry, built on first use from its content tree.
const FileRegistry& fileRegistry(Context& ctx);

}  // namespace mw
