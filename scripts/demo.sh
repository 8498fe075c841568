#!/usr/bin/env bash
# Starts a simulated drive (servo-sim) linked as COM1 of the program folder (the build
# tree), then the tool from there; the drive is stopped when the tool closes.
# With --network the drive sits behind a simulated Modbus TCP gateway on 127.0.0.1, kept
# as network port COM1 (Init/SerialComm/COM1.net, removed again at the end).
#
# The drive takes commands from the FIFO BUILD_DIR/servo-sim.ctl, so a second terminal can
# steer it, e.g.  echo "alarm 5" > build/servo-sim.ctl ; its answers appear here.
set -euo pipefail

BUILD=$(cd "${1:?usage: demo.sh BUILD_DIR [--network]}" && pwd)
NETWORK=
[ "${2:-}" = "--network" ] && NETWORK=1
NETPORT=$BUILD/Init/SerialComm/COM1.net
CTL=$BUILD/servo-sim.ctl
LOG=$BUILD/servo-sim.log
SIM_PID=
TAIL_PID=
APP_PID=

cleanup() {
    if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
        kill -TERM "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
    fi
    if [ -n "$SIM_PID" ] && kill -0 "$SIM_PID" 2>/dev/null; then
        kill -TERM "$SIM_PID" 2>/dev/null || true
        wait "$SIM_PID" 2>/dev/null || true
    fi
    if [ -n "$TAIL_PID" ]; then
        kill "$TAIL_PID" 2>/dev/null || true
        wait "$TAIL_PID" 2>/dev/null || true
    fi
    rm -f "$CTL"
    [ -n "$NETWORK" ] && rm -f "$NETPORT"
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

for f in servo-sim velquist Inverter/KL850.dat; do
    [ -e "$BUILD/$f" ] || { echo "demo: $BUILD/$f is missing; build first (./vq build)" >&2; exit 1; }
done

rm -f "$CTL"
mkfifo "$CTL"
: >"$LOG"
# Opened for reading and writing, the FIFO stays open when a writer (echo ... > FIFO)
# closes it, so the drive never sees the end of its input.
if [ -n "$NETWORK" ]; then
    "$BUILD/servo-sim" --program-dir "$BUILD" --listen 0 --protocol modbus-tcp <>"$CTL" >>"$LOG" &
else
    "$BUILD/servo-sim" --program-dir "$BUILD" --com 1 <>"$CTL" >>"$LOG" &
fi
SIM_PID=$!

for _ in $(seq 100); do
    grep -q '^ready ' "$LOG" && break
    if ! kill -0 "$SIM_PID" 2>/dev/null; then
        wait "$SIM_PID" 2>/dev/null || true
        SIM_PID=
        echo "demo: the simulated drive did not start (see above)" >&2
        exit 1
    fi
    sleep 0.1
done
grep -q '^ready ' "$LOG" || { echo "demo: the simulated drive is not ready" >&2; exit 1; }

# The drive's answers, shown here until it ends.
tail -n 0 -f --pid="$SIM_PID" "$LOG" &
TAIL_PID=$!

if [ -n "$NETWORK" ]; then
    ADDRESS=$(sed -n 's/^ready \([^ ]*\) .*/\1/p' "$LOG")
    mkdir -p "$(dirname "$NETPORT")"
    echo "$ADDRESS" >"$NETPORT"
    echo "demo: simulated drive behind a Modbus TCP gateway at $ADDRESS, unit 1, kept as network port COM1."
else
    echo "demo: simulated drive on COM1 ($(sed -n 's/^ready COM1 //p' "$LOG")), slave 1, 115200,N,8,1."
fi
echo "demo: steer it from another terminal: echo \"alarm 5\" > $CTL  (also: get ADDR, set ADDR VALUE, alarm 0, silent on|off, late MS, corrupt-crc on|off, other-slave on|off, exception CODE|off, frames)"

# Waited for in the background so that a signal to this script stops everything at once.
cd "$BUILD"
./velquist &
APP_PID=$!
status=0
wait "$APP_PID" || status=$?
APP_PID=
exit "$status"
