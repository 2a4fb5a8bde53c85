// A client's own picture set, changed by someone who may edit the client.
#include "people_fixture.hpp"

#include "library/matching.hpp"

namespace mw {
namespace {

class CustomLibraryTest : public PeopleTest {
 protected:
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
  EXPECT_EQ(call("saveCustomLibrary", {{"clientId", id}, {"pictureIds", {"pic_b", "pic_b", "pic_gone"}}})["count"], 1);
  EXPECT_EQ(client(id)["customPictureIds"], json({"pic_b"}));
  EXPECT_EQ(matchingPictures(call("listLibrary")["pictures"], client(id), "S").size(), 1u);

  EXPECT_EQ(call("saveCustomLibrary", {{"clientId", id}, {"pictureIds", json::array()}, {"reset", true}})["count"], 0);
  EXPECT_EQ(client(id)["customPictureIds"], json::array());
  EXPECT_EQ(auditDetails("update_custom_library"), std::vector<std::string>{"1 pictures"});
  EXPECT_EQ(auditDetails("reset_custom_library"), std::vector<std::string>{"Reset to the global library"});
  EXPECT_EQ(call("saveCustomLibrary", {{"clientId", "nobody"}, {"pictureIds", json::array()}})["ok"], false);
}

}  // namespace
}  // namespace mw
