# Shared by the benches that run the app on a throw-away X session (sourced, inside the session).

# CPU time process $1's threads have used so far, in microseconds: the scheduler's own count in
# nanoseconds where the kernel keeps it, else the clock ticks of user and system time, which are too
# coarse to tell apart figures of a few tenths of a percent.
cpu_us() {
    if [ -r "/proc/$1/schedstat" ]; then
        cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%d\n", ns / 1000}'
    else
        awk -v hz="$(getconf CLK_TCK)" '{printf "%d\n", ($14 + $15) * 1000000 / hz}' "/proc/$1/stat"
    fi
}
# Times process $1's threads went to sleep and were woken (voluntary context switches, all threads).
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n + 0}'; }
hz=1000000 # cpu_us units a second

# A scratch folder, $data, gone at exit with every process listed in $helpers. It holds a runtime folder
# of its own: a pet running elsewhere on this machine (another session's) must not stop ours.
data="$(mktemp -d)"
export XDG_RUNTIME_DIR="$data/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
helpers=()
cleanup() {
    local pid
    for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$data"
}
trap cleanup EXIT

# The pointer sweeps slowly back and forth across the screen, as a hand on the mouse would.
sweep_pointer() {
    (
        x=100
        step=12
        while :; do
            xdotool mousemove "$x" 500 2>/dev/null || true
            x=$((x + step))
            if [ $x -gt 1800 ] || [ $x -lt 100 ]; then step=$((-step)); fi
            sleep 0.05
        done
    ) &
    helpers+=($!)
}
