/*
 * Finds, unpacks and types the embedded files behind the page's requests. A lookup yields a table
 * entry, whose brotli bytes are then unpacked and whose own path picks the MIME type, so a request
 * for "/" is typed by "/index.html". Nothing is cached here: each unpacking fills a new string.
 */
#include "platform/page_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace hullscope::platform {

const PageFileEntry* find_page_file(std::string_view request_path) {
  if (request_path.empty() || request_path == "/") request_path = "/index.html";
  const auto entries = page_file_entries();
  const auto it =
      std::lower_bound(entries.begin(), entries.end(), request_path,
                       [](const PageFileEntry& e, std::string_view p) { return e.path < p; });
  // The search stops at the first path not below the request, which may be a neighbour: a missing
  // "/a.js" can land on "/b.js".
  if (it == entries.end() || it->path != request_path) return nullptr;
  return &*it;
}

common::Result<std::string> unpack_page_file(const PageFileEntry& entry) {
  std::string out(entry.size, '\0');
  // Goes in as the buffer's capacity and comes back as the bytes written, so a short result fails
  // too.
  size_t size = out.size();
  const auto status = BrotliDecoderDecompress(entry.brotli.size(), entry.brotli.data(), &size,
                                              reinterpret_cast<uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || size != entry.size)
    return common::fail("damaged page file " + std::string(entry.path));
  return out;
}

std::string_view page_mime_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
      {".css", "text/css"},
      {".gif", "image/gif"},
      {".htm", "text/html"},
      {".html", "text/html"},
      {".ico", "image/x-icon"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript"},
      {".json", "application/json"},
      {".mjs", "text/javascript"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
  }};
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot in a folder name is no extension: in "/v1.2/readme" the dot (3) precedes the last slash
  // (5).
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  const std::string_view ext = path.substr(dot);
  for (const auto& [e, type] : types)
    if (e == ext) return type;
  return "application/octet-stream";
}

}  // namespace hullscope::platform
