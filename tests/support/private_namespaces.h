#pragma once
#include <string>

namespace morvane::testing_support {

// Moves the whole process into network and mount namespaces of its own:
// a loopback interface that is up and nothing else on the network, so that
// a program that searches the network at start-up reaches no real network,
// and mounts that no other process sees. Must run while the process has
// one thread (first thing in main): threads started earlier stay outside.
// As root directly, else inside a user namespace that maps the caller to
// root. False with the reason when neither works.
bool EnterPrivateNamespaces(std::string *reason);

// Makes the folder read-only for this process and its children (a bind
// mount over itself, in the private mount namespace), until
// ReleaseReadOnlyFolder(path).
bool MakeFolderReadOnly(const std::string &path, std::string *reason);
void ReleaseReadOnlyFolder(const std::string &path);

}  // namespace morvane::testing_support
