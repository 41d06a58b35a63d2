// Build tool: turns the synonym table source (UTF-8, one "word|replacement" per line) into its stored
// form (GB18030, lines joined by CR LF with none after the last) and writes it as a C++ byte array.
//   embed_synonyms <synonyms.txt> <output.cpp>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool to_gb18030(const std::string& utf8, std::string& out) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(utf8.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(utf8.data());
  size_t src_left = utf8.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  const bool ok = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1) && src_left == 0;
  out.resize(out.size() - dst_left);
  iconv_close(cd);
  return ok;
}

// The file's lines; a final line break ends the last line rather than starting an empty one. Stray CRs of
// a file saved with CR LF and a leading byte order mark are not part of the table.
std::string stored_form(std::string source) {
  if (source.starts_with("\xEF\xBB\xBF")) source.erase(0, 3);
  if (source.ends_with('\n')) source.pop_back();
  std::string joined;
  std::istringstream lines(source);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    if (line.ends_with('\r')) line.pop_back();
    if (!first) joined += "\r\n";
    joined += line;
    first = false;
  }
  return joined;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embed_synonyms <synonyms.txt> <output.cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "embed_synonyms: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream source;
  source << in.rdbuf();

  std::string stored;
  if (!to_gb18030(stored_form(source.str()), stored)) {
    std::cerr << "embed_synonyms: " << argv[1] << " is not valid UTF-8\n";
    return 1;
  }

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << "// Generated from the synonym table source by embed_synonyms; edit that file instead.\n"
         "#include \"editor/embedded_synonyms.hpp\"\n\n"
         "namespace lv {\nnamespace {\n\n"
         "// One byte more than the table, so that an empty table is still a valid array.\n"
         "constexpr unsigned char kStored[] = {";
  char hex[8];
  for (size_t i = 0; i < stored.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%s0x%02x,", i % 16 ? "" : "\n", static_cast<unsigned char>(stored[i]));
    out << hex;
  }
  out << "\n0x00};\n\n}  // namespace\n\n"
         "std::string_view embedded_synonym_text() {\n"
         "  return {reinterpret_cast<const char*>(kStored), sizeof kStored - 1};\n"
         "}\n\n}  // namespace lv\n";
  out.close();
  if (!out) {
    std::cerr << "embed_synonyms: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
