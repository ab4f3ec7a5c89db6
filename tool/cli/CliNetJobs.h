// quorvel-cli's network printer jobs: search, net-config and wifi, rows of
// the job table like the others. They take no port and no worker: each is
// a call of the SDK's network setup, made on a thread of its own while the
// main thread waits for it or for Ctrl-C.
#pragma once

#include <QByteArray>
#include <QString>

struct CliJobArguments;
struct CliRequest;

// What a network job sends, checked from its options.
struct CliNetRequest {
  unsigned timeout = 0;  // ms
  unsigned resend = 0;   // ms between net-config's requests
  QByteArray local;      // net-config's own address; empty: any
  QByteArray mac;
  // net-config's steps, each when asked for: the address (fixed or
  // automatic), the name, the confirmation.
  bool setAddress = false;
  bool dhcp = false;
  QByteArray ip;
  QByteArray mask;
  QByteArray gateway;
  bool setName = false;
  QByteArray name;
  bool confirm = false;
  // wifi's network.
  QByteArray ssid;
  QByteArray password;
};

// Fill the request's network part from the options; false with a message.
bool prepareSearch(const CliJobArguments &arguments, CliRequest *request, QString *error);
bool prepareNetConfig(const CliJobArguments &arguments, CliRequest *request, QString *error);
bool prepareWifi(const CliJobArguments &arguments, CliRequest *request, QString *error);

// Run the job; the exit status (as CliRunner's).
int runSearch(const CliRequest &request);
int runNetConfig(const CliRequest &request);
int runWifi(const CliRequest &request);
