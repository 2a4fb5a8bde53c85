#pragma once
// A Store kept in memory: for tests, and the shape of the per-window store.
#include <map>
#include <mutex>

#include "store/store.hpp"

namespace mw {

class MemoryStore : public Store {
 public:
  std::optional<std::string> getItem(std::string_view key) override;
  Status setItem(std::string_view key, std::string_view value) override;
  Status removeItem(std::string_view key) override;
  std::vector<std::string> keys() override;

  std::optional<std::string> getObject(const ObjectStoreName& os, std::string_view key) override;
  Status putObject(const ObjectStoreName& os, std::string_view key, std::string_view value) override;
  Status deleteObject(const ObjectStoreName& os, std::string_view key) override;
  std::vector<std::string> objectKeys(const ObjectStoreName& os) override;

 private:
  using ObjectKey = std::tuple<std::string, std::string, std::string>;
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> items_;
  std::map<ObjectKey, std::string> objects_;
};

}  // namespace mw
