#pragma once
// The persistent stores the product keeps on the device:
//   - the key-value store: text values under text keys (vorta_therapy_db_v1, vorta_auth_db_v1, …)
//   - object stores: named (database, store) pairs holding text values under caller-chosen keys,
//     e.g. the media store vorta_pictures_v1/images and the automatic-copy database vorta_safety.
// Every write is durable when it returns ok.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace mw {

struct ObjectStoreName {
  std::string database;
  std::string store;
};

// The media store: pictures and recordings that are not built in, keyed by media id.
inline const ObjectStoreName kMediaStore{"vorta_pictures_v1", "images"};
// The automatic-copy database.
inline const ObjectStoreName kSafetyStore{"vorta_safety", "copies"};

class Store {
 public:
  virtual ~Store() = default;

  virtual std::optional<std::string> getItem(std::string_view key) = 0;
  virtual Status setItem(std::string_view key, std::string_view value) = 0;
  virtual Status removeItem(std::string_view key) = 0;
  virtual std::vector<std::string> keys() = 0;

  virtual std::optional<std::string> getObject(const ObjectStoreName& os, std::string_view key) = 0;
  virtual Status putObject(const ObjectStoreName& os, std::string_view key, std::string_view value) = 0;
  virtual Status deleteObject(const ObjectStoreName& os, std::string_view key) = 0;
  virtual std::vector<std::string> objectKeys(const ObjectStoreName& os) = 0;
};

}  // namespace mw
