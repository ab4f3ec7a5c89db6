// morvane-sim as a script runs it, standard output and error captured.
#include "raw_host.h"

namespace sim_test {
namespace {

// The executable as a script runs it, standard output and error captured.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string> &options) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2: " << std::strerror(errno);
      return;
    }
    out_ = out[0];
    err_ = err[0];
    std::vector<std::string> args = {MORVANE_SIM};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const int rc = posix_spawn(&pid_, MORVANE_SIM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    EXPECT_EQ(rc, 0) << MORVANE_SIM;
    if (rc != 0) pid_ = -1;
  }

  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }

  void signal(int number) { kill(pid_, number); }

  // The first line on standard output; what came when it did not end in time.
  std::string first_line() {
    const auto deadline = Clock::now() + milliseconds(10000);
    std::string line;
    char c = 0;
    while (wait_readable(out_, deadline) && read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // The exit status (128 + the signal when one ended it); -1 when the
  // process did not end within a bound against a hang, and is killed.
  int wait() {
    int status = 0;
    const bool ended = Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // What is left of standard output and error; call after wait().
  std::string output() { return rest(out_); }
  std::string errors() { return rest(err_); }

 private:
  static std::string rest(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n = 0;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    return text;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

struct BadFlashCase {
  const char *what;
  std::string path;
  std::string message;  // expected on standard error
};

void expect_refused(const BadFlashCase &c) {
  SCOPED_TRACE(c.what);
  SimProcess sim({"--udp=127.0.0.1:0", "--flash=" + c.path});
  EXPECT_EQ(sim.wait(), 1);
  EXPECT_EQ(sim.output(), "");  // it never listened
  const std::string errors = sim.errors();
  EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
}

// Found out at start, not at exit when the image would be lost.
TEST(SimExecutable, RefusesUnusableFlashPaths) {
  const ScratchDir scratch;
  const std::string &dir = scratch.Path();
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const BadFlashCase cases[] = {
      // 1
      {"directory", dir, "flash file " + dir + " is a directory"},
      // 2: opened for reading, a FIFO nobody writes would block
      {"FIFO", fifo, "flash file " + fifo + " is not a regular file"},
      // 3
      {"device", "/dev/null", "flash file /dev/null is not a regular file"},
      // 4
      {"missing folder", dir + "/none/flash.bin",
       "flash file " + dir + "/none/flash.bin: folder " + dir + "/none does not exist"},
      // 5: not even root creates files in /proc
      {"unwritable folder", "/proc/morvane-sim-flash.bin",
       "flash file /proc/morvane-sim-flash.bin: cannot create a file in folder /proc"},
      // 6: an existing image in such a folder could not be saved either
      {"file in unwritable folder", "/proc/version",
       "flash file /proc/version: cannot create a file in folder /proc"},
  };
  for (const BadFlashCase &c : cases) expect_refused(c);

  struct stat st {};
  EXPECT_TRUE(stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_NE(access((dir + "/none").c_str(), F_OK), 0);
}

TEST(SimExecutable, RefusesFlashPathsItsUserMayNotUse) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root reads and writes whatever the permissions say; /proc stands in for an "
                    "unwritable folder "
                    "in RefusesUnusableFlashPaths";
  const ScratchDir scratch;
  const std::string &dir = scratch.Path();
  const std::string unreadable = dir + "/unreadable.bin";
  const std::string locked = dir + "/locked";
  WriteFileText(unreadable, "image");
  ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  const BadFlashCase cases[] = {
      // 1
      {"unreadable file", unreadable,
       "cannot read flash file " + unreadable + ": Permission denied"},
      // 2
      {"read-only folder", locked + "/flash.bin",
       "flash file " + locked + "/flash.bin: cannot create a file in folder " + locked +
           " (Permission denied)"},
  };
  for (const BadFlashCase &c : cases) expect_refused(c);
}

ino_t inode_of(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What a client wrote is on disk after SIGUSR1 and after the ending signal,
// each time as a new file renamed over the old one, never written in place.
TEST(SimExecutable, SavesFlashOnSignals) {
  for (const int ending : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(ending));
    const ScratchDir dir;
    const std::string path = dir.File("signalled.bin");
    WriteFileText(path, "preset");
    const ino_t preset = inode_of(path);
    SimProcess sim({"--udp=127.0.0.1:0", "--flash=" + path, "--flash-size=64K"});
    const std::string line = sim.first_line();
    const size_t colon = line.rfind(':');
    ASSERT_NE(colon, std::string::npos) << line;
    UdpChannel client(static_cast<uint16_t>(std::stoul(line.substr(colon + 1))));

    Bytes expected = Text("preset");
    expected.resize(64 * 1024, 0xFF);
    const auto write = [&](uint16_t command, uint32_t address, const Bytes &data) {
      client.send(wire(0xFF, command, address, data));
      ASSERT_TRUE(client.reply());
      std::copy(data.begin(), data.end(), expected.begin() + address);
    };
    write(0x002D, 0x100, Pattern(1024, 1));
    sim.signal(SIGUSR1);
    EXPECT_TRUE(Eventually([&] { return ReadFileBytes(path) == expected; }));
    const ino_t first_save = inode_of(path);
    EXPECT_NE(first_save, preset);

    write(0x00ED, 0x8000, Pattern(1024, 2));
    sim.signal(ending);
    EXPECT_EQ(sim.wait(), 0) << sim.errors();
    EXPECT_EQ(ReadFileBytes(path), expected);
    EXPECT_NE(inode_of(path), first_save);
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0);
  }
}


// Started as a script would inside a network namespace: the network
// printer alone, answering a query from the host side.
TEST(SimExecutable, PlaysANetworkPrinterInsideANamespace) {
  netsetup_test::PrinterNetwork network;
  if (!network.Ready()) GTEST_SKIP() << "no test network: " << network.Reason();
  std::unique_ptr<SimProcess> sim;
  network.OnPrinterSide(0, [&] {
    sim = std::make_unique<SimProcess>(std::vector<std::string>{"--netprinter", "--net-name=Lab"});
  });
  EXPECT_EQ(sim->first_line(),
            "morvane-sim: listening netprinter 02-4D-56-00-00-01 udp 0.0.0.0:3289,22222,10000");
  netsetup_test::HostSocket host(network, netsetup_test::PrinterNetwork::kHost[0], 0);
  host.Send({'E', 'P', 'S', 'O', 'N', 'Q', 3, 0, 0, 1, 0, 0, 0, 0},
            netsetup_test::PrinterNetwork::kPrinter[0], 3289);
  const auto reply = host.Receive();
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->bytes.size(), 184u);
  EXPECT_EQ(std::string(reply->bytes.begin() + 56, reply->bytes.begin() + 59), "Lab");
  sim->signal(SIGTERM);
  EXPECT_EQ(sim->wait(), 0);
}

// Printing on paper: each sheet a PNG as wide as the paper, announced on
// standard output as it is written.
TEST(SimExecutable, AnnouncesEachSheetItPrints) {
  const ScratchDir scratch;
  const std::string &dir = scratch.Path();
  SimProcess sim(
      {"--printer=127.0.0.1:0", "--status-interval=0", "--paper-width=384", "--paper-out=" + dir});
  const std::string listening = sim.first_line();
  const size_t colon = listening.rfind(':');
  ASSERT_NE(colon, std::string::npos) << listening;
  auto host = StreamChannel::tcp(static_cast<uint16_t>(std::stoi(listening.substr(colon + 1))));
  host->send({'o', 'n', 'e', '\n', 0x1B, 0x69, 't', 'w', 'o', '\n', 0x1B, 0x6D});
  for (const char *name : {"/sheet-0001.png", "/sheet-0002.png"}) {
    const std::string path = dir + name;
    EXPECT_EQ(sim.first_line(), "sheet: " + path);
    std::ifstream png(path, std::ios::binary);
    Bytes head(24);
    png.read(reinterpret_cast<char *>(head.data()), head.size());
    // The signature, then the header chunk: width and height, big-endian.
    EXPECT_EQ(Bytes(head.begin() + 1, head.begin() + 4), (Bytes{'P', 'N', 'G'}));
    EXPECT_EQ(Bytes(head.begin() + 16, head.end()), (Bytes{0, 0, 1, 0x80, 0, 0, 0, 32}));
    unlink(path.c_str());
  }
  sim.signal(SIGTERM);
  EXPECT_EQ(sim.wait(), 0);
}

}  // namespace
}  // namespace sim_test
