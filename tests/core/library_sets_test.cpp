// A client's own picture set, read and changed by someone who may edit the client, and the
// library grid it is picked from.
#include "people_fixture.hpp"

#include "library/matching.hpp"

namespace mw {
namespace {

// Exercises a client's own picture set through commands, from saving and resetting it to reading
// it back, together with the library grid that offers the pictures. Tests start with setUp and add
// pictures before saving a set, because ids not found in the library are dropped. The set is
// stored on the client as customPictureIds, and an empty list there stands for the whole library.
// Access depends on who is signed in when a command is called.
class CustomLibraryTest : public PeopleTest {
 protected:
  // Both pictures carry an initial S, so a match on S can tell a set of one from the full library
  // of two.
  void addPictures() {
    core->withContext([](Context& ctx) {
      changeDB(ctx, [](json& db) {
        for (const char* id : {"pic_a", "pic_b"})
          db["pictureLibrary"].push_back({{"id", id}, {"word", id}, {"sounds", {{{"sound", "S"}, {"position", "initial"}}}}});
      });
    });
  }
};

TEST_F(CustomLibraryTest, KnownPicturesOnceThenResetToTheWholeLibrary) {
  setUp("solo");
  addPictures();
  const std::string id = addClient({{"name", "Mila Novak"}});
  // Three ids go in and one is kept: the repeated pic_b counts once and pic_gone is not in the
  // library.
  EXPECT_EQ(call("saveCustomLibrary", {{"clientId", id}, {"pictureIds", {"pic_b", "pic_b", "pic_gone"}}})["count"], 1);
  EXPECT_EQ(client(id)["customPictureIds"], json({"pic_b"}));
  EXPECT_EQ(matchingPictures(call("listLibrary")["pictures"], client(id), "S").size(), 1u);

  EXPECT_EQ(call("saveCustomLibrary", {{"clientId", id}, {"pictureIds", json::array()}, {"reset", true}})["count"], 0);
  EXPECT_EQ(client(id)["customPictureIds"], json::array());
  // The audit records the number of pictures kept, not the three that were asked for.
  EXPECT_EQ(auditDetails("update_custom_library"), std::vector<std::string>{"1 pictures"});
  EXPECT_EQ(auditDetails("reset_custom_library"), std::vector<std::string>{"Reset to the global library"});
  EXPECT_EQ(refusal("saveCustomLibrary", {{"clientId", "nobody"}, {"pictureIds", json::array()}}),
            "This client no longer exists.");
}

TEST_F(CustomLibraryTest, ReadBackHoldsOnlyPicturesStillInTheLibraryForWhoMayEdit) {
  setUp("solo");
  addPictures();
  // The parent gets a login here so that the test can later sign in as family.
  const std::string mila = addClient({{"name", "Mila Novak"}, {"parentEmail", "eva@x.org"}, {"parentCreateLogin", true},
                                      {"parentPassword", kTempPassword}});
  const std::string other = addClient({{"name", "Other"}});
  ok("saveCustomLibrary", {{"clientId", mila}, {"pictureIds", {"pic_b", "pic_a"}}});
  // Changes the library alone and leaves pic_a in the client's stored set, so it is the read that
  // has to filter it out.
  edit([](json& db) {  // pic_a deleted since
    auto& lib = db["pictureLibrary"];
    lib.erase(std::remove_if(lib.begin(), lib.end(), [](const json& p) { return p["id"] == "pic_a"; }), lib.end());
  });
  EXPECT_EQ(call("getCustomLibrary", {{"clientId", mila}}),
            json({{"ok", true}, {"name", "Mila Novak"}, {"pictureIds", {"pic_b"}}}));
  EXPECT_EQ(call("getCustomLibrary", {{"clientId", other}})["pictureIds"], json::array()) << "no set of their own";

  // From here the commands run as the parent, who is linked to Mila but not to the other client.
  signIn("eva@x.org", kTempPassword);
  EXPECT_EQ(call("getCustomLibrary", {{"clientId", mila}})["pictureIds"], json({"pic_b"})) << "the family may edit Mila";
  const std::pair<std::string, const char*> refused[] = {
      {other, "You don't have access to edit this record."},
      {"nobody", "This client no longer exists."},
  };
  for (const auto& [id, message] : refused) EXPECT_EQ(refusal("getCustomLibrary", {{"clientId", id}}), message) << id;
}

TEST_F(CustomLibraryTest, TheGridSearchesAndAsksForEveryPicture) {
  setUp("solo");
  edit([](json& db) {
    for (int i = 0; i < 205; ++i)
      db["pictureLibrary"].push_back({{"id", "p" + std::to_string(i)}, {"word", "w" + std::to_string(i)}});
  });
  // The limit is 200 by default, and with "all" it becomes the number of matches: 205 for the full
  // grid, 11 for the search on w7. The count covers every match, even those not drawn.
  struct Case {
    json args;
    size_t count, limit, drawn;
  } cases[] = {
      {json::object(), 205, 200, 200},
      {{{"all", true}}, 205, 205, 205},
      {{{"all", false}}, 205, 200, 200},
      {{{"search", "W20"}}, 6, 200, 6},  // w20, w200 … w204
      {{{"search", "w7"}, {"all", true}}, 11, 11, 11},  // w7, w70 … w79
  };
  for (const auto& c : cases) {
    const json answer = call("listLibrary", c.args);
    EXPECT_EQ(answer["count"], c.count) << c.args.dump();
    EXPECT_EQ(answer["limit"], c.limit) << c.args.dump();
    EXPECT_EQ(answer["pictures"].size(), c.drawn) << c.args.dump();
  }
}

}  // namespace
}  // namespace mw
