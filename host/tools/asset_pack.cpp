// Build-time tool: packs the UI build and the content tree into one blob that the linker puts
// inside the executable. Usage: asset_pack OUT.bin ROOT [ROOT…]
// Files of later roots with the same relative path replace earlier ones.
//
// Blob format (little-endian), read by host/assets.cpp:
//   "MWASSET1"                         8 bytes
//   u32 count
//   count × { u32 pathLen, path (UTF-8, '/'-separated, relative to the root),
//             u64 offset (from the start of the data area), u32 storedLen, u32 originalLen }
//   data area: each entry's bytes, Brotli-compressed (RFC 7932)
#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Media that is already compressed gains little from a slow setting; text gains a lot.
int qualityFor(const std::string& path) {
  for (const char* ext : {".mp3", ".jpg", ".jpeg", ".png", ".gif", ".webp", ".woff2", ".woff", ".wav", ".ogg"})
    if (path.size() >= std::strlen(ext) && path.compare(path.size() - std::strlen(ext), std::string::npos, ext) == 0)
      return 1;
  return 11;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string compress(const std::string& data, int quality) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli failed");
  out.resize(size);
  return out;
}

template <class T>
void put(std::string& out, T v) {
  for (size_t i = 0; i < sizeof(T); ++i) out += char((uint64_t(v) >> (8 * i)) & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: asset_pack OUT.bin ROOT [ROOT...]\n";
    return 2;
  }
  std::map<std::string, fs::path> files;  // sorted: the blob is the same for the same input
  for (int i = 2; i < argc; ++i) {
    fs::path root = argv[i];
    if (!fs::is_directory(root)) {
      std::cerr << "asset_pack: no folder " << root << "\n";
      return 1;
    }
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      files[fs::relative(e.path(), root).generic_string()] = e.path();
    }
  }

  std::string index, data;
  put<uint32_t>(index, uint32_t(files.size()));
  for (const auto& [rel, path] : files) {
    std::string raw = readAll(path);
    std::string packed = compress(raw, qualityFor(rel));
    put<uint32_t>(index, uint32_t(rel.size()));
    index += rel;
    put<uint64_t>(index, uint64_t(data.size()));
    put<uint32_t>(index, uint32_t(packed.size()));
    put<uint32_t>(index, uint32_t(raw.size()));
    data += packed;
  }

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "MWASSET1" << index << data;
  if (!out) {
    std::cerr << "asset_pack: cannot write " << argv[1] << "\n";
    return 1;
  }
  std::cout << "asset_pack: " << files.size() << " files, " << data.size() << " bytes packed\n";
  return 0;
}
