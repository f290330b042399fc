#pragma once
// Helpers for the report tests: running the independent readers, temporary folders, small pictures.

#include <jpeglib.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/TempFolder.h"

namespace reporttest {

struct CommandResult {
  int exitCode = -1;
  std::string output;
};

inline CommandResult Run(const std::string& command) {
  CommandResult r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  int status = ::pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The cells as LibreOffice shows them: every file converted to CSV in one headless run (a private profile, so
// neither the user's settings nor a running instance play a part). Export options: ";" between fields, '"'
// around text, UTF-8, cells saved as shown. A CSV file is read with every column as text. The shown numbers
// follow LibreOffice's locale; callers compare decimals without regard to the separator. Empty when soffice
// is missing (the caller skips, saying so) or a conversion failed (then `error` says why).
using SheetRows = std::vector<std::vector<std::string>>;
inline bool HaveLibreOffice() { return Run("command -v soffice").exitCode == 0; }
inline std::vector<SheetRows> LibreOfficeCells(const std::vector<std::string>& files, const std::string& workFolder,
                                               std::string& error) {
  namespace fs = std::filesystem;
  const fs::path out = fs::path(workFolder) / "lo-out";
  fs::create_directories(out);
  std::vector<SheetRows> sheets;
  // Two runs at most: the spreadsheets, and the CSV files with the import filter that reads every column as text
  // (that filter would refuse the spreadsheets).
  std::string spreadsheets, csvFiles;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Distinct stems: each output is named after its input.
    const std::string extension = fs::path(files[i]).extension().string();
    const fs::path copy = fs::path(workFolder) / ("in" + std::to_string(i) + extension);
    fs::copy_file(files[i], copy, fs::copy_options::overwrite_existing);
    (extension == ".csv" ? csvFiles : spreadsheets) += " " + Quote(copy.string());
  }
  CommandResult r;
  for (const std::string* inputs : {&spreadsheets, &csvFiles}) {
    if (inputs->empty()) continue;
    const std::string infilter =
        inputs == &csvFiles ? " --infilter='Text - txt - csv (StarCalc):59,34,76,1,1/2/2/2/3/2/4/2/5/2/6/2/7/2/8/2'"
                            : "";
    const CommandResult one =
        Run("cd " + Quote(workFolder) + " && LC_ALL=C.UTF-8 soffice --headless --norestore " +
            "-env:UserInstallation=file://" + (fs::path(workFolder) / "lo-profile").string() + infilter +
            " --convert-to 'csv:Text - txt - csv (StarCalc):59,34,76,1,,0,true,true,true'" + " --outdir " +
            Quote(out.string()) + *inputs);
    r.output += one.output;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path csv = out / ("in" + std::to_string(i) + ".csv");
    std::ifstream in(csv, std::ios::binary);
    if (!in) {
      error = "no CSV for " + files[i] + ": " + r.output;
      return {};
    }
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    SheetRows rows(1);
    std::string cell;
    bool quoted = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
      const char c = text[k];
      if (quoted) {
        if (c == '"' && k + 1 < text.size() && text[k + 1] == '"')
          cell += text[++k];
        else if (c == '"')
          quoted = false;
        else
          cell += c;
      } else if (c == '"') {
        quoted = true;
      } else if (c == ';') {
        rows.back().push_back(std::move(cell));
        cell.clear();
      } else if (c == '\n' || c == '\r') {
        if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
        rows.back().push_back(std::move(cell));
        cell.clear();
        rows.emplace_back();
      } else {
        cell += c;
      }
    }
    if (!cell.empty() || !rows.back().empty()) rows.back().push_back(std::move(cell));
    if (rows.back().empty()) rows.pop_back();
    sheets.push_back(std::move(rows));
  }
  return sheets;
}

// The files as LibreOffice prints them: every file converted to PDF in one headless run (a private profile),
// in the order given. Empty when a conversion failed (then `error` says why); callers skip when soffice is
// missing (HaveLibreOffice).
inline std::vector<std::string> LibreOfficePdfs(const std::vector<std::string>& files, const std::string& workFolder,
                                                std::string& error) {
  namespace fs = std::filesystem;
  const fs::path out = fs::path(workFolder) / "lo-pdf";
  fs::create_directories(out);
  std::string inputs;
  std::vector<std::string> pdfs;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Distinct stems: each output is named after its input.
    const fs::path copy =
        fs::path(workFolder) / ("print" + std::to_string(i) + fs::path(files[i]).extension().string());
    fs::copy_file(files[i], copy, fs::copy_options::overwrite_existing);
    inputs += " " + Quote(copy.string());
    pdfs.push_back((out / ("print" + std::to_string(i) + ".pdf")).string());
  }
  const CommandResult r = Run("cd " + Quote(workFolder) + " && LC_ALL=C.UTF-8 soffice --headless --norestore " +
                              "-env:UserInstallation=file://" + (fs::path(workFolder) / "lo-profile").string() +
                              " --convert-to pdf --outdir " + Quote(out.string()) + inputs);
  for (const std::string& pdf : pdfs) {
    if (!fs::exists(pdf)) {
      error = "no PDF " + pdf + ": " + r.output;
      return {};
    }
  }
  return pdfs;
}

// Reads a spreadsheet file with openpyxl, odfpy or xlrd (kind: xlsx, ods, xls).
inline nlohmann::json ReadBack(const std::string& kind, const std::string& path) {
  CommandResult r = Run("/usr/bin/python3 " + Quote(std::string(OV_SOURCE_DIR) + "/tests/report/read_back.py") + " " +
                        kind + " " + Quote(path));
  if (r.exitCode != 0) throw std::runtime_error("reader failed: " + r.output);
  return nlohmann::json::parse(r.output);
}

// Whether the text holds the needle when blanks are ignored on both sides (pdftotext spaces words by their
// positions, so "1 / 3" may come out as "1/3").
inline bool ContainsIgnoringBlanks(const std::string& text, const std::string& needle) {
  auto squeeze = [](const std::string& s) {
    std::string out;
    for (char c : s)
      if (c != ' ' && c != '\t') out += c;
    return out;
  };
  return squeeze(text).find(squeeze(needle)) != std::string::npos;
}

// The page count that pdfinfo reports, or -1.
inline int PdfPages(const std::string& path);

inline std::string PdfText(const std::string& path) { return Run("pdftotext -layout " + Quote(path) + " -").output; }
inline std::string PdfInfo(const std::string& path) { return Run("pdfinfo " + Quote(path)).output; }

// One word of a PDF as pdftotext -bbox places it, in points from the page's top left corner.
struct PdfWord {
  int page = 0;  // from 1
  double pageWidth = 0, pageHeight = 0;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::string text;
};

// The text of an XML element as it stands for itself ("&amp;" is "&").
inline std::string XmlText(const std::string& xml) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
  std::string text;
  for (std::size_t at = 0; at < xml.size();) {
    bool entity = false;
    for (const auto& [name, character] : kEntities)
      if (xml.compare(at, std::strlen(name), name) == 0) {
        text += character;
        at += std::strlen(name);
        entity = true;
        break;
      }
    if (!entity) text += xml[at++];
  }
  return text;
}

inline std::vector<PdfWord> PdfWords(const std::string& path) {
  const std::string html = Run("pdftotext -bbox " + Quote(path) + " -").output;
  std::vector<PdfWord> words;
  int page = 0;
  double width = 0, height = 0;
  auto number = [](const std::string& tag, const char* name) {
    const std::size_t at = tag.find(std::string(" ") + name + "=\"");
    return at == std::string::npos ? 0.0 : std::atof(tag.c_str() + at + std::strlen(name) + 3);
  };
  for (std::size_t at = 0; (at = html.find('<', at)) != std::string::npos;) {
    const std::size_t end = html.find('>', at);
    if (end == std::string::npos) break;
    const std::string tag = html.substr(at, end - at);
    if (tag.rfind("<page ", 0) == 0) {
      ++page;
      width = number(tag, "width");
      height = number(tag, "height");
    } else if (tag.rfind("<word ", 0) == 0) {
      const std::size_t close = html.find("</word>", end);
      PdfWord w{page,
                width,
                height,
                number(tag, "xMin"),
                number(tag, "yMin"),
                number(tag, "xMax"),
                number(tag, "yMax"),
                XmlText(html.substr(end + 1, close - end - 1))};
      words.push_back(std::move(w));
    }
    at = end;
  }
  return words;
}

inline int PdfPages(const std::string& path) {
  std::string info = PdfInfo(path);
  size_t at = info.find("\nPages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 7);
}

// The value of one pdfinfo line ("Title", "Page size"), without the padding.
inline std::string PdfInfoValue(const std::string& path, const std::string& key) {
  std::string info = "\n" + PdfInfo(path);
  size_t at = info.find("\n" + key + ":");
  if (at == std::string::npos) return "";
  at += key.size() + 2;
  while (at < info.size() && info[at] == ' ') ++at;
  return info.substr(at, info.find('\n', at) - at);
}

inline std::string ReadFile(const std::string& path) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) out.append(buf.data(), n);
  return out;
}

using TempDir = ovtest::TempFolder;

// A w x h PNG with a dark diagonal stroke (so that it shows on a rendered page).
inline std::string MakePng(int w, int h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4), 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (std::abs(x * h - y * w) < w * 2) {
        uint8_t* p = &rgba[static_cast<size_t>((y * w + x) * 4)];
        p[0] = 20, p[1] = 40, p[2] = 160;
      }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
  out.resize(size);
  return out;
}

inline std::string MakeJpeg(int w, int h) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  jpeg_mem_dest(&c, &mem, &memSize);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w * 3), 200);
  while (c.next_scanline < c.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(mem), memSize);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

inline std::string Base64(const std::string& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += a[v >> 18], out += a[(v >> 12) & 63], out += a[(v >> 6) & 63], out += a[v & 63];
  }
  if (i + 1 == bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out += a[v >> 18], out += a[(v >> 12) & 63], out += "==";
  } else if (i + 2 == bytes.size()) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += a[v >> 18], out += a[(v >> 12) & 63], out += a[(v >> 6) & 63], out += '=';
  }
  return out;
}

}  // namespace reporttest
