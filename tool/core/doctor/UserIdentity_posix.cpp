/*
 * Gathers the effective user's name, primary group and two group lists: the groups this process
 * carries and the groups the group database lists for the user now. A user added to a group after
 * logging in appears only in the second list, so a caller can tell why a node is still closed.
 * granted() checks a node's mode bits against whichever list it is given. groupName() turns a
 * group number into a name for messages.
 */
#include "UserIdentity.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Big enough for any passwd or group entry the C library hands out here.
constexpr size_t kEntryBufferSize = 16384;

std::vector<gid_t> processGroups() {
  // getgroups(0, nullptr) returns the count. A negative result (an error) is clamped to an empty
  // list.
  std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  // If the groups changed between the two calls, count can be -1 and the list ends up empty. The
  // effective gid is appended either way, because getgroups may leave it out. A duplicate does no
  // harm to inGroup.
  groups.resize(static_cast<size_t>(std::max(count, 0)));
  groups.push_back(::getegid());
  return groups;
}

std::vector<gid_t> databaseGroups(const QByteArray &name, gid_t primary) {
  // getgrouplist returns -1 and sets count to the number it needs when the buffer is too small.
  // The loop grows the buffer to that number and retries. Any other failure, where count does not
  // grow, ends with an empty list.
  int count = 16;
  std::vector<gid_t> groups;
  int result = -1;
  do {
    groups.resize(static_cast<size_t>(count));
    result = ::getgrouplist(name.constData(), primary, groups.data(), &count);
  } while (result < 0 && count > static_cast<int>(groups.size()));
  groups.resize(result < 0 ? 0 : static_cast<size_t>(count));
  return groups;
}

}  // namespace

UserIdentity UserIdentity::current() {
  UserIdentity user;
  user.uid = ::geteuid();
  user.group = ::getegid();
  passwd entry{};
  passwd *found = nullptr;
  std::vector<char> buffer(kEntryBufferSize);
  // With no passwd entry, the uid in digits serves as the name, and it is also what databaseGroups
  // looks up.
  QByteArray name = QByteArray::number(user.uid);
  if (::getpwuid_r(user.uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    name = found->pw_name;
    // The passwd primary group replaces the effective gid, so the database lookup starts from the
    // login's group.
    user.group = found->pw_gid;
  }
  user.name = QString::fromLocal8Bit(name);
  user.sessionGroups = processGroups();
  user.listedGroups = databaseGroups(name, user.group);
  return user;
}

bool UserIdentity::inGroup(const std::vector<gid_t> &groups, gid_t gid) const {
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

bool UserIdentity::granted(const struct stat &node, int permissions,
                           const std::vector<gid_t> &groups) const {
  // The kernel takes the first class that matches, even when a later one
  // would grant more.
  if (uid == 0) return true;
  // Starts from the other class. For mode 0660 with permissions 6, a group member gets bits 6 and
  // is granted; anyone else gets 0 and is refused.
  mode_t bits = node.st_mode & 07;
  if (node.st_uid == uid) {
    bits = (node.st_mode >> 6) & 07;
  } else if (inGroup(groups, node.st_gid)) {
    bits = (node.st_mode >> 3) & 07;
  }
  return (bits & static_cast<mode_t>(permissions)) == static_cast<mode_t>(permissions);
}

QString groupName(gid_t gid) {
  group entry{};
  group *found = nullptr;
  std::vector<char> buffer(kEntryBufferSize);
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return QString::fromLocal8Bit(found->gr_name);
  }
  return QString::number(gid);
}
