/*
 * Holds the page files built into the program against the source tree they were made from, then
 * checks the app context, the version parser and the host bridge script. Expected bytes and the
 * expected version are read from HULLSCOPE_SOURCE_DIR while the tests run, so the source tree,
 * with the chart library under node_modules, has to be there at run time and to match the build.
 * The tests share no state and can run in any order.
 */
#include "platform/page_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "common/files/fs.hpp"
#include "platform/app_config.hpp"
#include "platform/host_bridge.hpp"

using namespace hullscope::platform;
namespace fs = std::filesystem;

namespace {

// A file that can't be read fails the test but doesn't stop it: the caller goes on with an empty
// string. In package_version that empty text then makes the JSON parser throw.
std::string read_bytes(const fs::path& p) {
  auto bytes = hullscope::common::read_file_bytes(p);
  EXPECT_TRUE(bytes) << p;
  return bytes ? *bytes : std::string();
}

// The version is written once, in package.json; the build takes it from there.
std::string package_version() {
  const auto doc =
      nlohmann::json::parse(read_bytes(fs::path(HULLSCOPE_SOURCE_DIR) / "package.json"));
  return doc.at("version").get<std::string>();
}

}  // namespace

// The table is the page folder plus the chart library, byte for byte, and nothing else.
TEST(PageFiles, TableHoldsExactlyThePageFolderAndTheChartLibrary) {
  const fs::path src = fs::path(HULLSCOPE_SOURCE_DIR) / "src";
  std::set<std::string> expected = {"/vendor/echarts.min.js"};
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    if (!e.is_regular_file()) continue;
    // The served path is relative to the page folder with forward slashes, so src/ui/a.js becomes
    // "/ui/a.js".
    const std::string served = "/" + fs::relative(e.path(), src).generic_string();
    expected.insert(served);
    const PageFileEntry* entry = find_page_file(served);
    // Has to be an ASSERT, because the entry is dereferenced just below.
    ASSERT_NE(entry, nullptr) << served;
    auto bytes = unpack_page_file(*entry);
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_TRUE(*bytes == read_bytes(e.path())) << served << " differs from " << e.path();
  }
  const PageFileEntry* charts = find_page_file("/vendor/echarts.min.js");
  ASSERT_NE(charts, nullptr);
  EXPECT_TRUE(*unpack_page_file(*charts) == read_bytes(fs::path(HULLSCOPE_SOURCE_DIR) /
                                                       "node_modules/echarts/dist/echarts.min.js"));
  // Compression is what keeps the executable small: the library shrinks to well under half.
  EXPECT_LT(charts->brotli.size() * 2, charts->size);

  // The walk above proves that each source file is in the table; this pass goes the other way and
  // finds entries that have no source file.
  std::set<std::string> served;
  std::string previous;
  for (const PageFileEntry& e : page_file_entries()) {
    // Strictly less, so a path listed twice fails as well as one out of order. As `previous`
    // starts empty, an empty first path would fail too.
    EXPECT_LT(previous, std::string(e.path)) << "table not sorted";
    previous = e.path;
    served.insert(std::string(e.path));
  }
  EXPECT_EQ(served, expected);
}

TEST(PageFiles, RequestPaths) {
  const PageFileEntry* index = find_page_file("/index.html");
  ASSERT_NE(index, nullptr);
  // The root and the empty path must give the very same entry as "/index.html", since pointers are
  // compared. Everything else needs an exact match: letter case, the leading slash and doubled or
  // trailing slashes all count, folders have no entry, and ".." is not resolved.
  EXPECT_EQ(find_page_file("/"), index);
  EXPECT_EQ(find_page_file(""), index);
  for (const char* path : {"/missing.js", "index.html", "/INDEX.HTML", "/index.html/",
                           "//index.html", "/vendor", "/vendor/", "/../src/index.html"})
    EXPECT_EQ(find_page_file(path), nullptr) << path;
}

TEST(PageFiles, DamagedStreamIsAnError) {
  const PageFileEntry* index = find_page_file("/index.html");
  ASSERT_NE(index, nullptr);
  // Half of the compressed bytes with the true size: the stream breaks off before its end.
  const PageFileEntry shorter{index->path, index->brotli.first(index->brotli.size() / 2),
                              index->size};
  EXPECT_FALSE(unpack_page_file(shorter));
  // Here the stream is whole and only the stated size is one too large, so unpacking must also
  // compare the length it got with the length it was promised.
  const PageFileEntry wrong_size{index->path, index->brotli, index->size + 1};
  EXPECT_FALSE(unpack_page_file(wrong_size));
}

TEST(PageFiles, MimeTypes) {
  // The type follows the extension of the last path segment. In "/v.1/README" the only dot belongs
  // to the folder, so the file counts as having no extension and gets the fallback type, as an
  // unknown extension does.
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/main.js", "text/javascript"},
      {"/ui/weaponTable.js", "text/javascript"},
      {"/styles.css", "text/css"},
      {"/assets/a.png", "image/png"},
      {"/assets/b.svg", "image/svg+xml"},
      {"/data.json", "application/json"},
      {"/README", "application/octet-stream"},
      {"/v.1/README", "application/octet-stream"},
      {"/x.unknown", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_mime_type(c.path), c.type) << c.path;
}

TEST(AppConfig, FixedContext) {
  const AppContext ctx = app_context();
  EXPECT_EQ(ctx.product_name, "Hullscope");
  EXPECT_EQ(ctx.identifier, "com.hullscope.app");
  EXPECT_EQ(ctx.package_name, "hullscope");
  EXPECT_EQ(version_text(ctx.version), package_version());
  ASSERT_EQ(ctx.windows.size(), 1u);
  const WindowConfig& w = ctx.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "Voidfarer武器/舰船/战机分析工具");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 675);
  // The window's page has no leading slash while the table's paths do, hence the added "/".
  EXPECT_NE(find_page_file("/" + w.page), nullptr);
}

TEST(AppConfig, VersionGrammar) {
  Version v;
  ASSERT_TRUE(parse_version("0.2.1", v));
  EXPECT_EQ(v.major, 0);
  EXPECT_EQ(v.minor, 2);
  EXPECT_EQ(v.patch, 1);
  // A lone 0 is a valid part and parts may have several digits; of these only a leading zero, as
  // in "01.2.1" below, is refused.
  ASSERT_TRUE(parse_version("10.0.20", v));
  EXPECT_EQ(version_text(v), "10.0.20");
  for (const char* bad : {"", "0.2", "0.2.1.4", "0..1", ".2.1", "0.2.", "01.2.1", "0.2.1-rc1",
                          "0.2.1+build", " 0.2.1", "v0.2.1"})
    EXPECT_FALSE(parse_version(bad, v)) << bad;
}

TEST(HostBridge, OneScopeAroundTransportAndCore) {
  // The transport text must come first inside the function, right after the strict mode line, so
  // that its constants are in scope for the core that shares the function and stay out of the
  // page's globals.
  const std::string script = host_bridge_script("const transport = {};");
  EXPECT_TRUE(script.starts_with("(() => {\n'use strict';\nconst transport = {};\n"));
  EXPECT_NE(script.find(bridge_core_script), std::string::npos);
  EXPECT_TRUE(script.ends_with("\n})();\n"));
  EXPECT_NE(bridge_core_script.find("__HULLSCOPE__"), std::string::npos);
}
