/*
 * Owns a simulator started at construction, keeping whether it started and its error, and stops it
 * on destruction. PrinterConfig enables TCP on port 0, a pseudo-terminal and the printer with the
 * given behaviour.
 */
#include "support/sim_host.h"

namespace morvane::testing_support {

SimHost::SimHost(const mvsim::SimConfig &config) : sim_(config) { started_ = sim_.start(&error_); }

SimHost::~SimHost() { sim_.stop(); }

mvsim::SimConfig SimHost::PrinterConfig(const mvsim::PrinterBehaviour &behaviour) {
  mvsim::SimConfig config;
  config.tcp.enabled = true;
  config.tcp.port = 0;
  config.pty.enabled = true;
  config.printer.enabled = true;
  config.printer.behaviour = behaviour;
  return config;
}

}  // namespace morvane::testing_support
