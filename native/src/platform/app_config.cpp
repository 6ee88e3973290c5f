/*
 * Builds the fixed application settings in code and formats versions for display. The version
 * string is parsed during compilation, so starting up has no parse error to handle.
 */
#include "platform/app_config.hpp"

#include "platform/app_identity.hpp"

namespace hullscope::platform {

namespace {

consteval Version package_version() {
  Version v;
  // Reaching a throw in a consteval function stops the build, so a malformed kPackageVersion never
  // gets into a running program.
  if (!parse_version(kPackageVersion, v)) throw "the package version does not parse";
  return v;
}

}  // namespace

std::string version_text(const Version& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

AppContext app_context() {
  AppContext ctx;
  ctx.product_name = "Hullscope";
  ctx.version = package_version();
  ctx.identifier = "com.hullscope.app";
  ctx.package_name = "hullscope";
  ctx.windows.push_back({.label = "main",
                         .page = "index.html",
                         .title = std::string(kWindowTitle),
                         .width = 1200,
                         .height = 675,
                         .min_width = 1000,
                         .min_height = 600});
  return ctx;
}

}  // namespace hullscope::platform
