#pragma once
#include <string>

namespace morvane {

// A small INI reader and writer: "[section]" headers and "key=value" lines.
// Section and key look-up ignores letter case; white space around keys and
// values is dropped; lines starting with ';' or '#' are comments.
class IniFile {
 public:
  // The value of key in section, or fallback when the file, section or key is
  // missing; at most maxChars characters are returned.
  static std::string ReadString(const std::string &path, const std::string &section,
                                const std::string &key, const std::string &fallback,
                                size_t maxChars);
  // Sets key in section (adding either when missing), keeping every other
  // line as it was. The file is replaced atomically. False when it cannot be
  // written.
  static bool WriteString(const std::string &path, const std::string &section,
                          const std::string &key, const std::string &value);

  // The same two on a file's text in memory: ReadString's answer, and the
  // text WriteString would write.
  static std::string Lookup(const std::string &text, const std::string &section,
                            const std::string &key, const std::string &fallback, size_t maxChars);
  static std::string WithValue(const std::string &text, const std::string &section,
                               const std::string &key, const std::string &value);
};

}  // namespace morvane
