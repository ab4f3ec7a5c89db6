// Starting the simulator and reading its command line.
#include "raw_host.h"

namespace sim_test {
namespace {

TEST(SimStart, ReportsWhereItListens) {
  // Port 0, so the system picks the UDP port.
  mvsim::SimConfig config = config_for(Transport::kUdp);
  // TCP copies the UDP settings, including enabled and port 0, so both ports are only known after
  // start.
  config.tcp = config.udp;
  config.pty.enabled = true;
  mvsim::Simulator sim(config);
  ASSERT_TRUE(sim.start());
  EXPECT_NE(sim.udp_port(), 0);
  EXPECT_NE(sim.tcp_port(), 0);
  EXPECT_EQ(sim.listening_line(),
            "morvane-sim: listening udp 127.0.0.1:" + std::to_string(sim.udp_port()) +
                " tcp 127.0.0.1:" + std::to_string(sim.tcp_port()) + " pty " + sim.pty_path());
  // A second start while running fails without disturbing the first.
  EXPECT_FALSE(sim.start());  // already running
  sim.stop();
  EXPECT_FALSE(sim.running());
}

TEST(SimStart, FailsWithoutTransportOrOnBadAddress) {
  std::string error;
  // A default SimConfig has no transport enabled, and start says so in error.
  EXPECT_FALSE(mvsim::Simulator(mvsim::SimConfig()).start(&error));
  EXPECT_EQ(error, "no transport enabled");

  mvsim::SimConfig config = config_for(Transport::kUdp);
  // 300 is above 255 and so not an IPv4 address; the error names the address given.
  config.udp.address = "300.1.2.3";
  EXPECT_FALSE(mvsim::Simulator(config).start(&error));
  EXPECT_NE(error.find("300.1.2.3"), std::string::npos) << error;
}

TEST(SimCommandLine, ParsesOptions) {
  mvsim::CommandLine cl;
  std::string error;
  // With no arguments, UDP on port 5100 is the default.
  ASSERT_TRUE(mvsim::parse_command_line({}, cl, error));
  EXPECT_TRUE(cl.config.udp.enabled);
  EXPECT_EQ(cl.config.udp.port, 5100);

  // "--baud" takes its value as the next argument; "--line-rate" is a bare flag.
  ASSERT_TRUE(mvsim::parse_command_line(
      {"--tcp=0.0.0.0:0", "--pty", "--baud", "9600", "--line-rate", "--flash-size=16M",
       "--packet-size=1024", "--device-text", "X", "--no-boot-answer", "--seed=7", "--drop=0.5",
       "--delay-ms=30", "--cut-after-sent=99", "--corrupt-write=5"},
      cl, error))
      << error;
  // Choosing TCP switches off the UDP default.
  EXPECT_FALSE(cl.config.udp.enabled);
  EXPECT_TRUE(cl.config.tcp.enabled);
  EXPECT_EQ(cl.config.tcp.address, "0.0.0.0");
  EXPECT_EQ(cl.config.tcp.port, 0);
  EXPECT_TRUE(cl.config.pty.enabled);
  EXPECT_EQ(cl.config.pty.baud, 9600u);
  EXPECT_TRUE(cl.config.pty.emulate_line_rate);
  // 16M reads as 16 MiB, 16 << 20 = 16777216 bytes.
  EXPECT_EQ(cl.config.device.flash_size, 16u << 20);
  EXPECT_EQ(cl.config.device.packet_size, 1024u);
  EXPECT_EQ(cl.config.device.device_text, "X");
  EXPECT_FALSE(cl.config.device.boot_answer);
  EXPECT_EQ(cl.config.faults.seed, 7u);
  EXPECT_EQ(cl.config.faults.drop, 0.5);
  EXPECT_EQ(cl.config.faults.delay_ms, 30u);
  EXPECT_EQ(cl.config.faults.cut_after_sent, 99u);
  EXPECT_EQ(cl.config.faults.corrupt_write, 5u);

  // A port with no address keeps the loopback address.
  ASSERT_TRUE(mvsim::parse_command_line({"--udp=6000"}, cl, error));
  EXPECT_EQ(cl.config.udp.address, "127.0.0.1");
  EXPECT_EQ(cl.config.udp.port, 6000);
  // -h sets help and still counts as a successful parse.
  ASSERT_TRUE(mvsim::parse_command_line({"-h"}, cl, error));
  EXPECT_TRUE(cl.help);
}

TEST(SimCommandLine, RejectsBadOptions) {
  // Each argument list is parsed on its own, into a fresh CommandLine.
  const std::vector<std::vector<std::string>> bad = {
      {"--nope"},
      {"stray"},
      {"--drop=1.5"},
      {"--drop=-0.1"},
      {"--drop"},
      {"--baud=0"},
      {"--baud=fast"},
      {"--udp=host:port"},
      {"--udp=70000"},
      {"--flash-size=0"},
      {"--flash-size=2G"},
      {"--pty=1"},
      {"--packet-size=65536"},
      {"--printer", "--paper-out-after=0"},
      {"--seed=-1"},
      {"--printer", "--tcp"},
      {"--tcp=0", "--printer"},
      {"--printer=host"},
      {"--rt-status=1,2,3"},
      {"--rt-status=1,2,3,4,5"},
      {"--rt-status=256,0,0,0"},
      {"--rt-status=1,,3,4"},
      {"--status-interval=soon"},
      {"--status-level=65536"},
      {"--silent=1"},
      {"--printer", "--paper-width=500"},
      {"--printer", "--paper-out="},
      {"--paper-out=/tmp"},
  };
  for (const auto &args : bad) {
    mvsim::CommandLine cl;
    std::string error;
    // args[0] names the entry that failed.
    EXPECT_FALSE(mvsim::parse_command_line(args, cl, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

// A value from a short list is refused with the list.
TEST(SimCommandLine, APaperWidthOutsideTheListNamesTheList) {
  mvsim::CommandLine cl;
  std::string error;
  EXPECT_FALSE(mvsim::parse_command_line({"--printer", "--paper-width=500"}, cl, error));
  // The message gives the value, the option and the list of allowed widths.
  EXPECT_EQ(error, "bad value '500' for '--paper-width': 384, 576 or 832");
}

TEST(SimCommandLine, HelpNamesEveryOption) {
  // A plain substring search, so "--flash=" and "--delay=" carry the '=' to tell them apart from
  // "--flash-size" and "--delay-ms", which begin the same way.
  const std::string help = mvsim::usage_text();
  for (const char *option : {"--udp",
                             "--tcp",
                             "--pty",
                             "--baud",
                             "--line-rate",
                             "--flash=",
                             "--flash-size",
                             "--device-text",
                             "--packet-size",
                             "--battery-text",
                             "--serial",
                             "--program-out",
                             "--no-boot-answer",
                             "--seed",
                             "--drop",
                             "--corrupt",
                             "--duplicate",
                             "--delay=",
                             "--delay-ms",
                             "--reorder",
                             "--cut-after-sent",
                             "--cut-after-received",
                             "--corrupt-write",
                             "--printer",
                             "--status-interval",
                             "--status-level",
                             "--rt-status",
                             "--no-print-result",
                             "--wrong-answer",
                             "--silent",
                             "--malformed-status",
                             "--split-status",
                             "--interleave-status",
                             "--paper-end",
                             "--paper-width",
                             "--paper-out",
                             "--help",
                             "--version",
                             "Usage:",
                             "Examples:"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}


TEST(SimCommandLine, ParsesPrinterOptions) {
  mvsim::CommandLine cl;
  std::string error;
  ASSERT_TRUE(mvsim::parse_command_line({"--printer"}, cl, error)) << error;
  EXPECT_TRUE(cl.config.printer.enabled);
  EXPECT_TRUE(cl.config.tcp.enabled);
  EXPECT_FALSE(cl.config.udp.enabled);
  EXPECT_EQ(cl.config.tcp.address, "127.0.0.1");
  EXPECT_EQ(cl.config.tcp.port, 9100);

  // --printer takes an address and port; an explicit --udp turns UDP back on next to the printer's
  // TCP.
  ASSERT_TRUE(mvsim::parse_command_line(
      {"--printer=0.0.0.0:0", "--pty", "--udp", "--status-interval=250", "--status-level=1",
       "--rt-status=0x12,0x1A,18,0", "--no-print-result", "--wrong-answer", "--silent",
       "--malformed-status", "--split-status", "--interleave-status", "--paper-end",
       "--paper-width=384", "--paper-out=/tmp/paper", "--no-status-packets",
       "--paper-out-after=5"},
      cl, error))
      << error;
  EXPECT_EQ(cl.config.tcp.address, "0.0.0.0");
  EXPECT_EQ(cl.config.tcp.port, 0);
  EXPECT_TRUE(cl.config.pty.enabled);
  EXPECT_TRUE(cl.config.udp.enabled);
  const mvsim::PrinterBehaviour &b = cl.config.printer.behaviour;
  EXPECT_EQ(b.status_interval_ms, 250u);
  EXPECT_EQ(b.status_level, 1);
  // rt-status mixes hexadecimal and decimal: 0x12, 0x1A, 18 and 0 give four bytes.
  EXPECT_EQ(b.rt_status, (std::array<uint8_t, 4>{0x12, 0x1A, 18, 0}));
  EXPECT_FALSE(b.answer_print_result);
  EXPECT_TRUE(b.wrong_answer && b.silent && b.malformed_status && b.split_status &&
              b.interleave_status && b.paper_out);
  // --no-status-packets turns status_packets off.
  EXPECT_FALSE(b.status_packets);
  const mvsim::PaperConfig &paper = cl.config.printer.paper;
  EXPECT_EQ(paper.out_after_lines, 5u);
  EXPECT_EQ(paper.width, 384);
  EXPECT_EQ(paper.out_dir, "/tmp/paper");
  EXPECT_TRUE(paper.announce);
}

}  // namespace
}  // namespace sim_test
