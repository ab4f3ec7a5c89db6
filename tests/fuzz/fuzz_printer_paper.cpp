// Feeds arbitrary bytes to the simulator's virtual printer as a host's
// command stream: the command reader cuts them into commands, the paper
// side draws them. No input may crash it or take it past its bounds.
// fuzz_printer_paper.dict beside it names every command of the table.
#include <cstdint>
#include <string>

#include "paper/paper_printer.h"
#include "printer/printer_command_reader.h"

namespace {

class Paper final : public mvsim::CommandReader::Handler {
 public:
  Paper()
      : printer_(
            384, [](const mvsim::Bitmap &) {}, [](const std::string &) {}) {}

  void on_command(const mvsim::CommandForm &form, const mvsim::Bytes &c) override {
    printer_.command(form, c);
  }
  void on_skipped(const mvsim::CommandForm &form, size_t length) override {
    printer_.skipped(form, length);
  }
  void on_update_packet(const mvsim::Bytes &) override {}
  void on_data(uint8_t byte) override { printer_.data(byte); }
  void on_unknown(const mvsim::Bytes &bytes) override { printer_.unknown(bytes); }

 private:
  mvsim::PaperPrinter printer_;
};

}  // namespace

// FreeType and iconv keep modules loaded at first use; done once here,
// before the inputs, an input's allocations are all its own, and
// libFuzzer's leak check runs only after those that do leak.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Paper paper;
  mvsim::CommandReader reader(paper);
  const uint8_t text[] = "warm up\n";
  reader.feed(text, sizeof text - 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Paper paper;
  mvsim::CommandReader reader(paper);
  reader.feed(data, size);
  return 0;
}
