#!/usr/bin/env bash
# morvane-printer-app against real peers on loopback: the simulated receipt
# printer behind it, ipptool in front of it. Run in a network namespace of
# its own so PAPPL's DNS-SD never reaches the machine's network.
# Usage: printer_app_test.sh APP SIM CASE   (CASE: everywhere, print, paper-end, offline)
set -u
app=$1 sim=$2 case=$3

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
command -v ipptool >/dev/null || skip "ipptool is missing (cups-ipp-utils)"
[ -x "$app" ] || skip "morvane-printer-app was not built (PAPPL is missing)"
ippfiles=/usr/share/cups/ipptool
[ -f $ippfiles/ipp-everywhere.test ] || skip "$ippfiles/ipp-everywhere.test is missing"

if [ -z "${MORVANE_IN_NETNS:-}" ]; then
  command -v unshare >/dev/null || skip "unshare is missing"
  MORVANE_IN_NETNS=1 exec unshare -n -r -- "$0" "$@" 2>&1 ||
    skip "no network namespace here"
fi
ip link set lo up || skip "cannot bring loopback up in the namespace"

scratch=$(mktemp -d)
pids=()
cleanup() {
  local pid i
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  # A server retrying a missing printer may take long to stop: 3 s, then KILL.
  for pid in "${pids[@]}"; do
    for ((i = 0; i < 30; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  [ -n "${MORVANE_KEEP:-}" ] && cp -r "$scratch/paper" "$MORVANE_KEEP"
  rm -rf "$scratch"
}
trap cleanup EXIT

# Waits up to $2 tenths of a second for the command in $1 to succeed.
wait_for() {
  local i
  for ((i = 0; i < $2; i++)); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}

# The simulated printer; it names its port on its first line.
sim_args=(--printer=127.0.0.1:0 --paper-out="$scratch/paper")
# Raster sends no line feeds, so the paper is out from the start here.
[ "$case" = paper-end ] && sim_args+=(--paper-end)
mkdir -p "$scratch/paper"
"$sim" "${sim_args[@]}" >"$scratch/sim.out" 2>"$scratch/sim.err" &
pids+=($!)
wait_for 'grep -qs "listening printer tcp" "$scratch/sim.out"' 100 ||
  fail "the simulator did not start: $(cat "$scratch/sim.err")"
sim_port=$(sed -n 's/.*listening printer tcp 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$scratch/sim.out")

# The printer application on a free port, its state and socket in scratch.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
# PAPPL keeps the state in $SNAP_COMMON first (else /var/lib for root).
export SNAP_COMMON="$scratch/config" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" TMPDIR="$scratch"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
"$app" server -o server-port="$port" -o server-hostname=127.0.0.1 -o listen-hostname=127.0.0.1 \
  -o server-options=no-tls -o log-file="$scratch/app.log" -o log-level=debug \
  -o spool-directory="$scratch/spool" >"$scratch/app.out" 2>&1 &
pids+=($!)
# Not "$app status": with no server yet it would start a private one.
wait_for '(exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null' 100 ||
  fail "the server did not start: $(cat "$scratch/app.out" "$scratch/app.log" 2>/dev/null | tail -20)"
"$app" add -d receipt -m morvane_80mm -v "morvane-tcp://127.0.0.1:$sim_port" ||
  fail "adding the printer failed: $(tail -5 "$scratch/app.log"; head -40 "$scratch/app.out")"
uri="ipp://127.0.0.1:$port/ipp/print/receipt"

# A receipt-sized picture to print.
picture="$scratch/receipt.png"
python3 - "$picture" <<'PY' || fail "cannot draw the picture"
import struct, sys, zlib
w, h = 200, 120  # a black frame with a cross: grey 8-bit PNG
rows = []
for y in range(h):
    row = bytearray([0])
    for x in range(w):
        ink = x < 4 or x >= w - 4 or y < 4 or y >= h - 4 or abs(x * h - y * w) < 2 * w
        row.append(0 if ink else 255)
    rows.append(bytes(row))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY

show_logs() { grep -v Client "$scratch/app.log" | tail -40; cat "$scratch/sim.err"; head -60 "$scratch/app.out"; }

case $case in
everywhere)
  # printer-up-time counts whole seconds from the start and must be above 0.
  sleep 1.1
  timeout 120 ipptool -t -T 30 -f "$picture" "$uri" $ippfiles/ipp-everywhere.test >"$scratch/ipp.out" 2>&1
  # PAPPL 1.3 fails this one test for every application: a held job lacks
  # its job-state-reasons. Everything else must pass.
  failed=$(grep -E '\[FAIL\]' "$scratch/ipp.out")
  known='Print-Job with job-hold-until'
  if [ -n "$failed" ] && [ "$(grep -vc "$known" <<<"$failed")" -ne 0 ]; then
    cat "$scratch/ipp.out"
    fail "ipp-everywhere.test failed"
  fi
  grep -q '\[PASS\]' "$scratch/ipp.out" || { cat "$scratch/ipp.out"; fail "no test passed"; }
  echo "ipp-everywhere.test: $(grep -c '\[PASS\]' "$scratch/ipp.out") passed, known failure: ${failed:-none}"
  ;;
print | paper-end | offline)
  if [ "$case" = offline ]; then
    kill "${pids[0]}" && wait "${pids[0]}" 2>/dev/null
  fi
  timeout 60 ipptool -t -T 30 -f "$picture" -d filetype=image/png "$uri" \
    $ippfiles/print-job.test >"$scratch/ipp.out" 2>&1 || { cat "$scratch/ipp.out"; fail "print-job.test failed"; }
  # The job's end, as the printer confirmed it (or not).
  get_jobs() {
    timeout 30 ipptool -c "$uri" /dev/stdin 2>&1 <<'IPP'
{ OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs completed
  ATTR keyword requested-attributes job-state,job-state-reasons
  DISPLAY job-state
  DISPLAY job-state-reasons }
IPP
  }
  get_reasons() {
    timeout 30 ipptool -c "$uri" /dev/stdin 2>&1 <<'IPP'
{ OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes printer-state-reasons
  DISPLAY printer-state-reasons }
IPP
  }
  if [ "$case" = offline ]; then
    # A printer that cannot be reached: PAPPL 1.3 pauses the queue and keeps
    # the job until the printer is resumed.
    wait_for 'reasons=$(get_reasons); grep -q paused <<<"$reasons"' 200 ||
      { show_logs; echo "$reasons"; fail "the queue did not pause without its printer"; }
    state=$(get_jobs)
    grep -Eq 'completed|aborted' <<<"$state" && fail "the job ended without a printer: $state"
  else
    wait_for 'state=$(get_jobs); grep -Eq "completed|aborted|canceled" <<<"$state"' 200 ||
      { show_logs; echo "$state"; fail "the job did not end within 20 s"; }
    reasons=$(get_reasons)
  fi
  echo "jobs: $state"
  echo "printer: $reasons"
  if [ "$case" = print ]; then
    wait_for 'ls "$scratch/paper"/sheet-*.png >/dev/null 2>&1' 100 ||
      { show_logs; fail "no sheet came out of the printer"; }
    grep -q 'completed' <<<"$state" || { show_logs; fail "the job did not complete"; }
    # The picture fits the 576-dot width (about 346 rows); the rest of the
    # 200 mm page is blank and must not be fed.
    size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$scratch/paper/sheet-0001.png")
    echo "sheets: $(ls "$scratch/paper"), first ${size/ /x} dots"
    read -r sheet_w sheet_h <<<"$size"
    [ "$sheet_w" -eq 576 ] && [ "$sheet_h" -gt 300 ] && [ "$sheet_h" -lt 400 ] ||
      fail "the sheet is $sheet_w x $sheet_h dots, not 576 wide and as long as the picture"
  elif [ "$case" = paper-end ]; then
    grep -q 'aborted' <<<"$state" || { show_logs; fail "the job did not fail at the paper end"; }
    grep -q 'media-empty' <<<"$reasons" || { show_logs; fail "media-empty not among the printer's state reasons"; }
  fi
  ;;
*) fail "unknown case $case" ;;
esac
exit 0
