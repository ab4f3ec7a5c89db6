// Writes the replies the simulator sends, to the SDK's own requests where
// there are any, as first inputs for the fuzz
// targets that read such replies: discovery, firmware and set replies with
// the simulator's hostile variants (fuzz_net_reply), update packets
// (fuzz_update_packet) and status packets and query answers
// (fuzz_status_replies, fuzz_status_splitter). Run once with the corpus
// folder; libFuzzer's merge keeps what adds coverage.
//   fuzz_make_seeds tests/fuzz/corpus
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "netprinter/netprinter_packets.h"
#include "netsetup/KxConfigPackets.h"
#include "update/packet.h"
#include "printer/printer_status.h"

using mvsim::Bytes;

namespace {

std::string folder;

void Write(const std::string &target, const std::string &name, const Bytes &bytes) {
  const std::string path = folder + "/" + target + "/seed-" + name;
  FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(file);
}

void WriteAll(const std::string &target, const std::string &name,
              const std::vector<Bytes> &variants) {
  for (size_t i = 0; i < variants.size(); ++i)
    Write(target, name + "-" + std::to_string(i), variants[i]);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

void NetReplies() {
  using namespace mvsim::net;
  mvsim::NetPrinterState state;
  state.name = "netprinter";
  state.ip = "10.0.0.9";
  state.mask = "255.0.0.0";
  state.gateway = "10.0.0.1";
  const Mac mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  const Bytes discovery = discovery_reply({0, 0, 0, 1}, mac, state);
  Write("fuzz_net_reply", "discovery", discovery);
  WriteAll("fuzz_net_reply", "discovery-hostile", hostile_discovery_replies(discovery));
  const Bytes firmware = firmware_reply(mac);
  Write("fuzz_net_reply", "firmware", firmware);
  WriteAll("fuzz_net_reply", "firmware-hostile", hostile_firmware_replies(firmware));
  // The SDK's own requests (fuzz_net_reply builds the same three), parsed
  // by the simulator and answered.
  const char *names[] = {"confirm", "set-address", "set-name"};
  morvane::KxConfigRequest requests[3];
  const char *address = "00-1A-2B-3C-4D-5E";
  if (!morvane::ConfirmConfigurationRequest(address, &requests[0]) ||
      !morvane::SetIPRequest(address, 1, "10.0.0.9", "255.0.0.0", "10.0.0.1", &requests[1]) ||
      !morvane::SetNameRequest(address, "fuzz", &requests[2]))
    std::exit(1);
  for (size_t i = 0; i < 3; ++i) {
    const Bytes &bytes = requests[i].bytes;
    const ConfigRequest request = parse_config_request(bytes.data(), bytes.size());
    if (request.kind == RequestKind::kNone) std::exit(1);
    const Bytes reply = set_reply(request, mac, state);
    Write("fuzz_net_reply", names[i], reply);
    WriteAll("fuzz_net_reply", std::string(names[i]) + "-hostile", hostile_set_replies(reply));
  }
}

void UpdatePackets() {
  const Bytes version = mvsim::encode_packet({0xFF, 0x0020, 0, {'V', '1', '.', '2', '3'}});
  const Bytes flash = mvsim::encode_packet({0xFF, 0x002C, 0x1000, Bytes(64, 0xA5)});
  const Bytes empty = mvsim::encode_packet({0xFF, 0x002F, 1, {}});
  // The first byte picks checks on (bit 0) and datagrams (bit 1).
  for (uint8_t flags = 0; flags < 4; ++flags) {
    const std::string suffix = "-flags" + std::to_string(flags);
    Write("fuzz_update_packet", "version" + suffix, Concat({{flags}, version}));
    Write("fuzz_update_packet", "stream" + suffix,
          Concat({{flags}, {0x03, 0x00}, version, {'x'}, flash, empty}));
  }
}

void StatusReplies() {
  using mvsim::status_packet;
  const Bytes basic = status_packet(mvsim::kBasicStatus, {0, 0x01, 0x00, 0x00, 0x03});
  const Bytes failing = status_packet(mvsim::kBasicStatus, {0, 0x00, 0x20, 0x00, 0x03});
  const Bytes answer = status_packet(mvsim::kChallengeAnswer, {0x12, 0x34, 8, 0, 0});
  const Bytes printed = status_packet(mvsim::kPrintedCount, {5, 0, 0, 0, 0});
  const Bytes received = status_packet(mvsim::kReceivedCount, {0, 0, 0, 5, 0});
  const Bytes all = Concat({basic, answer, printed, received, failing});
  Write("fuzz_status_splitter", "packets", all);
  Write("fuzz_status_splitter", "packets-between-bytes",
        Concat({{0x53, 0x12}, basic, {0x53}, answer, {0x37, 0x22}, printed}));

  // fuzz_status_replies: the query flags, the first two chunks' lengths,
  // then the chunks, one for each request the query writes.
  const Bytes rt = {0x12, 0x12, 0x12, 0x12};
  const Bytes result0 = {0x37, 0x22, 0, 0, 0, 0, 0};
  Write("fuzz_status_replies", "rt-status", Concat({{0, 4, 0}, rt}));
  Write("fuzz_status_replies", "rt-status-with-packets", Concat({{0, 24, 0}, basic, rt, printed}));
  Write("fuzz_status_replies", "print-result-polled", Concat({{1, 1, 0}, {0x12}, {0x12}, result0}));
  Write("fuzz_status_replies", "print-result-polled-offline", Concat({{1, 1, 0}, {0x12, 0x1A}}));
  Write("fuzz_status_replies", "print-result-reported", Concat({{3, 15, 0}, basic, result0}));
  Write("fuzz_status_replies", "print-result-reported-error",
        Concat({{3, 15, 0}, failing, result0}));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
    return 2;
  }
  folder = argv[1];
  NetReplies();
  UpdatePackets();
  StatusReplies();
  return 0;
}
