// The start document carries the device's theme from its first byte.
#include "start_document.hpp"

#include <gtest/gtest.h>

#include "app/core.hpp"
#include "presentation/device_settings.hpp"
#include "store/memory_store.hpp"

namespace mw::host {
namespace {

struct Case {
  const char* html;
  const char* theme;
  const char* expected;
};

class ThemeAttributeTest : public ::testing::TestWithParam<Case> {};

TEST_P(ThemeAttributeTest, IsWrittenOnTheHtmlElement) {
  const Case& c = GetParam();
  EXPECT_EQ(withThemeAttribute(c.html, c.theme), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThemeAttributeTest,
    ::testing::Values(
        Case{"<!doctype html>\n<html lang=\"en\">\n<head>", "navy",
             "<!doctype html>\n<html data-theme=\"navy\" lang=\"en\">\n<head>"},
        Case{"<html><body>", "stone", "<html data-theme=\"stone\"><body>"},
        Case{"<!DOCTYPE html><HTML LANG=en>", "teal", "<!DOCTYPE html><HTML data-theme=\"teal\" LANG=en>"},
        // A comment or an element whose name only begins with "html" is not the html element.
        Case{"<!-- <htmlish> --><htmlx><html>", "plum", "<!-- <htmlish> --><htmlx><html data-theme=\"plum\">"},
        // The value is escaped, whatever it is.
        Case{"<html>", "a\"b<c>&'", "<html data-theme=\"a&quot;b&lt;c&gt;&amp;&#39;\">"},
        // No html element, a cut-off one, or one that already has the attribute: left as it is.
        Case{"<!doctype html><title>x</title>", "navy", "<!doctype html><title>x</title>"},
        Case{"<html lang=\"en\"", "navy", "<html lang=\"en\""}, Case{"<html", "navy", "<html"},
        Case{"<html data-theme=\"clinic\">", "navy", "<html data-theme=\"clinic\">"}, Case{"", "navy", ""}));

std::unique_ptr<Core> coreWithTheme(const char* stored) {
  auto store = std::make_unique<MemoryStore>();
  if (stored) {
    EXPECT_TRUE(store->setItem(kThemeKey, stored));
  }
  CoreConfig config;
  config.store = std::move(store);
  return std::make_unique<Core>(std::move(config));
}

TEST(StartDocument, CarriesTheCurrentThemeInItsNewForm) {
  auto core = coreWithTheme("sunset");
  Asset start{kStartDocument, "text/html; charset=utf-8", "<!doctype html><html lang=\"en\"><head></head></html>"};
  prepareStartDocument(*core, start);
  EXPECT_EQ(start.body, "<!doctype html><html data-theme=\"stone\" lang=\"en\"><head></head></html>");
  EXPECT_EQ(core->call("getAppTheme").value, "stone");
}

TEST(StartDocument, AFreshDeviceGetsTheStandardTheme) {
  auto core = coreWithTheme(nullptr);
  Asset start{kStartDocument, "text/html; charset=utf-8", "<html>"};
  prepareStartDocument(*core, start);
  EXPECT_EQ(start.body, "<html data-theme=\"clinic\">");
}

TEST(StartDocument, OtherAssetsAreLeftAlone) {
  auto core = coreWithTheme("navy");
  Asset page{"about.html", "text/html; charset=utf-8", "<html>"};
  prepareStartDocument(*core, page);
  EXPECT_EQ(page.body, "<html>");
}

}  // namespace
}  // namespace mw::host
