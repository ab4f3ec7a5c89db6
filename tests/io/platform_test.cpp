// The platform layer: the INI module, the per-user folder and wide names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ini_file.h"
#include "platform/user_folder.h"
#include "platform/wide_text.h"
#include "support/files.h"
#include "support/scratch_dir.h"

using namespace morvane;

namespace {

using morvane::testing_support::ReadFileText;
using morvane::testing_support::WriteFileText;

// Gives each test its own scratch folder; scratch_ is declared before dir_ because members are
// built in declaration order, so dir_ reads the path of an already constructed folder.
class TempDir : public testing::Test {
 protected:
  const morvane::testing_support::ScratchDir scratch_;
  const std::string dir_ = scratch_.Path();
};

}  // namespace

using IniFileTest = TempDir;

// Section names and keys match without regard to letter case and after trimming spaces, so "[ Port
// ]" is section Port and the padded key and value lose their spaces. A CRLF ending reads like LF,
// and lines opening with ';' or '#' are skipped. The limit max caps the result: row 2 cuts ten
// digits to "0123" and row 6 cuts the fallback to "fallb".
TEST_F(IniFileTest, Reading) {
  const std::string path = dir_ + "/a.ini";
  WriteFileText(path,
           "; comment\r\n"
           "[Other]\n"
           "Key=other\n"
           "[ Port ]\n"
           "  VID:0x0483,PID:0x5720 = /dev/usb/lp0  \n"
           "# key=commented\n"
           "Long=0123456789\n"
           "Empty=\n");
  struct Row {
    const char *section, *key, *fallback;
    size_t max;
    const char *expected;
  } rows[] = {
      /* 0 */ {"Port", "VID:0x0483,PID:0x5720", "d", 299, "/dev/usb/lp0"},
      /* 1 */ {"port", "vid:0x0483,pid:0x5720", "d", 299, "/dev/usb/lp0"},  // letter case ignored
      /* 2 */ {"Port", "Long", "d", 4, "0123"},
      /* 3 */ {"Port", "Empty", "d", 299, ""},
      /* 4 */ {"Port", "Key", "fallback", 299, "fallback"},  // a key of another section
      /* 5 */ {"Port", "key", "fallback", 299, "fallback"},  // commented out
      /* 6 */ {"Missing", "Key", "fallback-long", 5, "fallb"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.key);
    EXPECT_EQ(IniFile::ReadString(path, r.section, r.key, r.fallback, r.max), r.expected);
  }
  // A file that does not exist yields the fallback.
  EXPECT_EQ(IniFile::ReadString(dir_ + "/none.ini", "Port", "x", "dflt", 299), "dflt");
}

// The first write creates the file. Later writes match section and key without regard to case and
// replace the whole line, with the key spelt as given (usb1 becomes USB1). A new key goes after
// its section's last key and before the blank line, and a new section goes at the end; comments
// and other sections stay as they were.
TEST_F(IniFileTest, WritingKeepsEveryOtherLine) {
  const std::string path = dir_ + "/b.ini";
  ASSERT_TRUE(IniFile::WriteString(path, "Port", "usb1", "/dev/usb/lp1"));
  EXPECT_EQ(ReadFileText(path), "[Port]\nusb1=/dev/usb/lp1\n");

  WriteFileText(path, "; keep\n[Port]\nusb1=/old\n\n[Tail]\nx=1\n");
  ASSERT_TRUE(IniFile::WriteString(path, "port", "USB1", "/dev/usb/lp2"));
  ASSERT_TRUE(IniFile::WriteString(path, "Port", "usb2", "/dev/usb/lp3"));
  ASSERT_TRUE(IniFile::WriteString(path, "New", "k", "v"));
  EXPECT_EQ(ReadFileText(path),
            "; keep\n[Port]\nUSB1=/dev/usb/lp2\nusb2=/dev/usb/lp3\n\n[Tail]\nx=1\n[New]\nk=v\n");
  EXPECT_EQ(IniFile::ReadString(path, "Port", "usb1", "", 299), "/dev/usb/lp2");

  // Writing into a folder that does not exist fails and does not create the folder.
  EXPECT_FALSE(IniFile::WriteString(dir_ + "/missing-dir/c.ini", "Port", "k", "v"));
}

using UserFolderTest = TempDir;

// An absolute XDG_CACHE_HOME puts the folder in its morvane subfolder with mode 0700.
// UserSettingsFile creates an empty morvane.ini there, and a later call leaves its contents alone.
TEST_F(UserFolderTest, PrivateFolderUnderTheCacheHome) {
  setenv("XDG_CACHE_HOME", dir_.c_str(), 1);
  const std::string folder = UserSettingsFolder();
  EXPECT_EQ(folder, dir_ + "/morvane");
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string file = UserSettingsFile();
  EXPECT_EQ(file, folder + "/morvane.ini");
  EXPECT_EQ(ReadFileText(file), "");
  ASSERT_TRUE(IniFile::WriteString(file, "Port", "a", "b"));
  EXPECT_EQ(UserSettingsFile(), file);  // kept, not emptied
  EXPECT_EQ(IniFile::ReadString(file, "Port", "a", "", 299), "b");
  unsetenv("XDG_CACHE_HOME");
}

// A relative XDG_CACHE_HOME falls back to HOME/.cache. A symbolic link where the folder goes makes
// both calls return an empty string, and with neither variable set there is no folder.
TEST_F(UserFolderTest, FallsBackToHomeAndRefusesForeignPlaces) {
  const char *oldHome = std::getenv("HOME");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("XDG_CACHE_HOME", "relative/path", 1);  // not absolute: ignored
  setenv("HOME", dir_.c_str(), 1);
  EXPECT_EQ(UserSettingsFolder(), dir_ + "/.cache/morvane");

  // A link planted where the folder goes is not followed.
  const std::string other = dir_ + "/elsewhere";
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  const std::string cache = dir_ + "/cache2";
  ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
  ASSERT_EQ(symlink(other.c_str(), (cache + "/morvane").c_str()), 0);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  EXPECT_EQ(UserSettingsFolder(), "");
  EXPECT_EQ(UserSettingsFile(), "");

  unsetenv("XDG_CACHE_HOME");
  unsetenv("HOME");
  EXPECT_EQ(UserSettingsFolder(), "");
  setenv("HOME", savedHome.c_str(), 1);
}

TEST(WideText, Conversion) {
  EXPECT_EQ(WideToNarrow(u"COM3"), "COM3");
  EXPECT_EQ(WideToNarrow(u""), "");
  // A null pointer is taken as empty text.
  EXPECT_EQ(WideToNarrow(nullptr), "");
  // Without a usable user locale each character keeps its low 8 bits.
  const char *lang = std::getenv("LC_ALL");
  const std::string saved = lang ? lang : "";
  setenv("LC_ALL", "C", 1);
  // U+00E9 keeps 0xE9 and U+4E2D keeps 0x2D; under C.UTF-8 below, the same two characters become
  // their UTF-8 bytes.
  EXPECT_EQ(WideToNarrow(u"\u00e9\u4e2d"), std::string("\xe9\x2d"));
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(WideToNarrow(u"\u00e9\u4e2d"), std::string("\xc3\xa9\xe4\xb8\xad"));
  // LC_ALL is put back, or unset if it was unset before, so later tests see the locale they
  // started with.
  if (lang)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
}
