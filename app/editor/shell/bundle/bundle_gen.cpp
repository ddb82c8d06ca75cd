// Build step: turns the built pages (app/ui/dist) into a C++ source holding
// every file Brotli-compressed, with its path and content type.
//
//   tw_bundle_gen <dist folder> <output.cpp>
//
// Without a built index.html the bundle is a single page saying so, so that
// the editor still builds and starts before the pages are built.

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPlaceholder =
    "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Tarnwick</title></head>\n"
    "<body style=\"margin:0;height:100vh;display:flex;align-items:center;justify-content:center;"
    "font-family:sans-serif;background:#1d1f23;color:#d8dade\">\n"
    "<div><h1>Tarnwick</h1><p>The pages are not built. Run tools/ui-build.sh, then build the editor again.</p></div>\n"
    "</body></html>\n";

struct File {
  std::string path;  // "/assets/x.js"
  std::string content_type;
  std::vector<std::uint8_t> bytes;
};

std::string content_type_of(const fs::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},   {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},          {".map", "application/json"},
      {".svg", "image/svg+xml"},              {".png", "image/png"},
      {".jpg", "image/jpeg"},                 {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                  {".webp", "image/webp"},
      {".ico", "image/x-icon"},               {".woff2", "font/woff2"},
      {".woff", "font/woff"},                 {".ttf", "font/ttf"},
      {".otf", "font/otf"},                   {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},  {".webmanifest", "application/manifest+json"},
      {".mp3", "audio/mpeg"},                 {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},                  {".mp4", "video/mp4"},
  };
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = types.find(ext);
  return it != types.end() ? it->second : "application/octet-stream";
}

bool is_text(const std::string& content_type) {
  return content_type.starts_with("text/") || content_type.find("json") != std::string::npos ||
         content_type == "image/svg+xml";
}

std::vector<std::uint8_t> compress(const File& file) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(file.bytes.size()) + 16);
  std::size_t size = out.size();
  const auto mode = is_text(file.content_type) ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC;
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, mode, file.bytes.size(), file.bytes.data(), &size,
                             out.data())) {
    throw std::runtime_error("brotli could not compress " + file.path);
  }
  out.resize(size);
  return out;
}

// A string literal holding `bytes`: printable ASCII as is, the rest as
// three-digit octal escapes (never ambiguous with a following digit).
void write_literal(std::ostream& out, const std::vector<std::uint8_t>& bytes) {
  std::size_t column = 0;
  out << "\n    \"";
  for (std::uint8_t b : bytes) {
    if (column >= 100) {
      out << "\"\n    \"";
      column = 0;
    }
    if (b >= 0x20 && b < 0x7f && b != '"' && b != '\\' && b != '?') {
      out << static_cast<char>(b);
      ++column;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", b);
      out << escape;
      column += 4;
    }
  }
  out << '"';
}

std::vector<File> read_dist(const fs::path& dist) {
  std::vector<File> files;
  std::error_code ec;
  if (!fs::is_regular_file(dist / "index.html", ec)) {
    files.push_back({"/index.html", "text/html; charset=utf-8", {kPlaceholder.begin(), kPlaceholder.end()}});
    return files;
  }
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + entry.path().string());
    File f;
    f.path = "/" + fs::relative(entry.path(), dist).generic_string();
    f.content_type = content_type_of(entry.path());
    f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });
  return files;
}

std::string literal_text(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tw_bundle_gen <dist folder> <output.cpp>\n";
    return 2;
  }
  try {
    const std::vector<File> files = read_dist(argv[1]);
    const fs::path output = argv[2];
    const fs::path temporary = output.string() + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << "// Generated by tw_bundle_gen; do not edit.\n"
             "#include \"editor/shell/assets.hpp\"\n\n"
             "namespace tw::editor::shell {\nnamespace {\n\n";
      for (std::size_t i = 0; i < files.size(); ++i) {
        out << "// " << files[i].path << "\nconst unsigned char asset_" << i << "[] =";
        write_literal(out, compress(files[i]));
        out << ";\n\n";
      }
      out << "const Asset assets[] = {\n";
      for (std::size_t i = 0; i < files.size(); ++i) {
        out << "    {" << literal_text(files[i].path) << ", " << literal_text(files[i].content_type) << ", {asset_" << i
            << ", sizeof asset_" << i << " - 1}, " << files[i].bytes.size() << "},\n";
      }
      out << "};\n\n}  // namespace\n\n"
             "std::span<const Asset> embedded_assets() { return assets; }\n\n"
             "}  // namespace tw::editor::shell\n";
      if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, output);
    std::cout << "page bundle: " << files.size() << " files\n";
  } catch (const std::exception& e) {
    std::cerr << "tw_bundle_gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
