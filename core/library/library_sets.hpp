// Adding pictures in bulk and a client's own picture set.
#pragma once
#include "command/command.hpp"

namespace mw {

class Context;

// {items: [{word, sound, position, difficulty, image}]} — image a data URL of the picture the
// page has already scaled (longer side at most 400 px, JPEG on white). Each becomes img_<uid> and
// a picture pic_<uid>; an item that is not a picture is skipped and counted. The library is
// saved once at the end. → {ok, imported, skipped}
json bulkImportPictures(Context& ctx, const json& args);

// {clientId} — the client's own set as the picture-set grid opens it: the stored ids still in the
// library, for whoever may edit the client. → {ok, name, pictureIds}
json getCustomLibrary(Context& ctx, const json& args);
// {clientId, pictureIds} — the client sees only these pictures; an empty list means the whole
// library. → {ok, count}
json saveCustomLibrary(Context& ctx, const json& args);

}  // namespace mw
