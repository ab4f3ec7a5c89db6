/*
 * Reads and rewrites INI text line by line. ReadString and WriteString only add file handling
 * around Lookup and WithValue, which work on text in memory. Both split the text with SplitLines,
 * classify each line with SectionName and KeyValue, and track whether the current section matches
 * by case-insensitive name. WriteString writes the whole new text to a temporary file beside the
 * target, then renames it over the target.
 */
#include "platform/ini_file.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace morvane {

namespace {

// Returns empty when s is all white space; otherwise the span from the first to the last other
// character, so "  a b \r" gives "a b".
std::string Trim(const std::string &s) {
  const char *ws = " \t\r\n";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

bool SameName(const std::string &a, const std::string &b) {
  // Sizes are compared first, so strncasecmp only compares the common length: "Port" matches
  // "PORT" but not "Ports".
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// "[name]" gives name; anything else gives false.
bool SectionName(const std::string &line, std::string *name) {
  const std::string t = Trim(line);
  // A header followed by a comment, such as "[a] ;x", does not end in ']' and is not taken as a
  // header.
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  *name = Trim(t.substr(1, t.size() - 2));
  return true;
}

// "key=value" gives both; comments and other lines give false.
bool KeyValue(const std::string &line, std::string *key, std::string *value) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#') return false;
  // The first '=' splits the line, so a value may hold '=': "a=b=c" gives key "a" and value "b=c".
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  return true;
}

// The whole file; empty when it is missing or unreadable.
std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // When the file did not open, nothing is copied and the text stays empty.
  text << in.rdbuf();
  return text.str();
}

// Lines end at '\n'; a last line without one counts, an empty one after
// the last '\n' does not. A '\r' before the '\n' stays with its line (the
// reading trims it as white space), so that a rewritten file keeps the
// line endings it had.
std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Stepping past the '\n' means "a\nb\n" gives two lines, with no empty third one.
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string IniFile::ReadString(const std::string &path, const std::string &section,
                                const std::string &key, const std::string &fallback,
                                size_t maxChars) {
  return Lookup(ReadText(path), section, key, fallback, maxChars);
}

// Each header with the section's name switches the search back on, so a section written twice is
// searched in both parts; the first matching key wins.
std::string IniFile::Lookup(const std::string &text, const std::string &section,
                            const std::string &key, const std::string &fallback, size_t maxChars) {
  std::string current, k, v;
  bool inSection = false;
  for (const std::string &line : SplitLines(text)) {
    if (SectionName(line, &current)) {
      inSection = SameName(current, section);
    } else if (inSection && KeyValue(line, &k, &v) && SameName(k, key)) {
      return v.substr(0, maxChars);
    }
  }
  return fallback.substr(0, maxChars);
}

std::string IniFile::WithValue(const std::string &text, const std::string &section,
                               const std::string &key, const std::string &value) {
  std::vector<std::string> lines = SplitLines(text);
  const std::string entry = key + "=" + value;
  std::string current, k, v;
  bool inSection = false, done = false;
  size_t sectionEnd = lines.size();  // where a missing key of the section goes
  bool sectionFound = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    if (SectionName(lines[i], &current)) {
      // Only the first section with the name is edited: its next header ends the loop, and a later
      // duplicate stays as it was.
      if (inSection) break;
      inSection = SameName(current, section);
      if (inSection) {
        sectionFound = true;
        // With the header as the last line so far, an empty section gets the new key right below
        // it.
        sectionEnd = i + 1;
      }
    } else if (inSection) {
      if (KeyValue(lines[i], &k, &v) && SameName(k, key)) {
        lines[i] = entry;
        done = true;
      } else if (!Trim(lines[i]).empty()) {
        // Blank lines do not move the end, so a new key goes after the section's last non-blank
        // line, comments included. For example, "[a]", "x=1", "", "[b]" with key y becomes "[a]",
        // "x=1", "y=v", "", "[b]".
        sectionEnd = i + 1;
      }
    }
  }
  if (!done) {
    if (sectionFound) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
    } else {
      // A missing section is added at the end with the caller's spelling of its name.
      lines.push_back("[" + section + "]");
      lines.push_back(entry);
    }
  }

  std::string written;
  // Every line gets a '\n', so a text without a final newline gains one; a kept '\r' stays before
  // it.
  for (const std::string &line : lines) written += line + '\n';
  return written;
}

bool IniFile::WriteString(const std::string &path, const std::string &section,
                          const std::string &key, const std::string &value) {
  const std::string text = WithValue(ReadText(path), section, key, value);
  // The process id keeps two processes apart, so each writes its own temporary file; the rename
  // then swaps in the whole new text at once.
  const std::string temp = path + ".tmp." + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // A failed write may only show at the flush; the partial temporary file is removed.
    if (!out.flush()) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace morvane
