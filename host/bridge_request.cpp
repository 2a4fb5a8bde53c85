/*
 * Turns the text of one page call into a name and arguments, or into the sentence the page is
 * refused with. The checks run in a fixed order: overall size, nesting, parsing, then the limit of
 * the named call, which is known only once the name has been read.
 */
#include "bridge_request.hpp"

#include <array>

#include "util/json_nesting.hpp"

namespace mw::host {

size_t bodyLimitFor(std::string_view name) {
  // The calls that carry pictures, recordings, files the person saves (backups among them) or
  // clinic packages; everything else is a form's worth of text.
  static constexpr std::array<std::string_view, 6> kBulk = {"saveImageBlob",   "savePictureDetails", "bulkImportPictures",
                                                           "fs.writeFile",    "clinic_call",        "clinic_hub_reply"};
  for (auto bulk : kBulk)
    if (bulk == name) return kBulkBodyMax;
  return kBodyMax;
}

std::variant<BridgeCall, std::string> readBridgeCall(std::string_view body) {
  if (body.size() > kBulkBodyMax) return std::string("the request is larger than any call may be (64 MB)");
  if (!jsonNestingWithin(body))
    return "the request nests records or lists more than " + std::to_string(kMaxJsonNesting) + " levels deep";
  // Parsing without exceptions: bad text yields a discarded value, tested next.
  json request = json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object() || !request.contains("name") || !request["name"].is_string())
    return std::string("the request must be a JSON record with a text `name`");
  BridgeCall call{request["name"].get<std::string>(), json::object()};
  // A 5 MB `fs.writeFile` passes, while 5 MB under an unlisted name is refused with "at most 4
  // MB".
  if (const size_t limit = bodyLimitFor(call.name); body.size() > limit)
    return "the request is too large for `" + call.name + "` (at most " + std::to_string(limit >> 20) + " MB)";
  // `args` is taken whatever its type; Bridge::invoke checks that for host operations.
  if (auto it = request.find("args"); it != request.end()) call.args = std::move(*it);
  return call;
}

}  // namespace mw::host
