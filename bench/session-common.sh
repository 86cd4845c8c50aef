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
# CPU time, in microseconds, of process $1's children: those it has reaped (the kernel adds their time
# to its own count of children's time) and those still running, with their own children.
kids_us() {
    local reaped kid total=0
    reaped=$(awk -v hz="$(getconf CLK_TCK)" '{printf "%d\n", ($16 + $17) * 1000000 / hz}' "/proc/$1/stat" 2>/dev/null || echo 0)
    for kid in $(pgrep -P "$1" || true); do
        total=$((total + $(cpu_us "$kid" 2>/dev/null || echo 0) + $(kids_us "$kid")))
    done
    echo $((reaped + total))
}
# Context switches of all of process $1's threads: each is a wake-up (or a preemption).
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {n += $2} END {print n + 0}'; }

# Asks process $1 to quit; one that is still there after 5 s (oneko can miss its SIGTERM) is killed.
stop() {
    kill -TERM "$1" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Measures process $1 (none when empty) for $seconds, beside the X server $xserver and the compositor
# $compositor (none when empty); prints "app% x% peakMB wakes/s comp% kids%", where app% counts the
# process's children (kids%) too. With BENCH_THREADS=1 it also writes each thread's wake-ups a second
# to stderr.
measure() {
    local pid="$1" app0=0 app1=0 x0 x1 peak=0 sw0=0 sw1=0 th0="" c0=0 c1=0 k0=0 k1=0
    x0=$(cpu_us "$xserver")
    [ -n "$compositor" ] && c0=$(cpu_us "$compositor")
    [ -n "$pid" ] && app0=$(cpu_us "$pid") && sw0=$(switches "$pid") && k0=$(kids_us "$pid")
    [ -n "$pid" ] && [ -n "${BENCH_THREADS:-}" ] && th0=$(threads "$pid")
    sleep "$seconds"
    x1=$(cpu_us "$xserver")
    [ -n "$compositor" ] && c1=$(cpu_us "$compositor")
    if [ -n "$th0" ]; then
        join <(echo "$th0" | sort) <(threads "$pid" | sort) |
            awk -v s="$seconds" '{printf "    thread %-16s %6.1f wakes/s\n", $2, ($5 - $3) / s}' >&2
    fi
    if [ -n "$pid" ]; then
        app1=$(cpu_us "$pid")
        k1=$(kids_us "$pid")
        sw1=$(switches "$pid")
        peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
        # Pages given back to the system by punching holes in shared memory (the overlay's blank pages)
        # leave the kernel's high-water mark behind: the sampled peak counts them.
        if [ -s "$data/peak.$pid" ]; then
            peak=$(awk -v hwm="$peak" '{if ($1 > hwm) hwm = $1} END {print hwm}' "$data/peak.$pid")
        fi
    fi
    awk -v a=$((app1 - app0 + k1 - k0)) -v x=$((x1 - x0)) -v hz="$hz" -v s="$seconds" -v peak="$peak" \
        -v sw=$((sw1 - sw0)) -v c=$((c1 - c0)) -v k=$((k1 - k0)) \
        'BEGIN { printf "%.2f %.2f %.1f %.1f %.2f %.2f\n", 100 * a / hz / s, 100 * x / hz / s, peak / 1024, sw / s,
                 100 * c / hz / s, 100 * k / hz / s }'
}
# Samples process $1's resident memory every 0.5 s until it ends, keeping the largest (kB) in
# $data/peak.$1 for measure(): run it in the background as the process starts.
watch_peak() {
    local most=0 now
    while now=$(awk '/VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null) && [ -n "$now" ]; do
        if [ "$now" -gt "$most" ]; then
            most=$now
            echo "$most" >"$data/peak.$1"
        fi
        sleep 0.5
    done
}
# One line per thread of process $1: id, name, voluntary switches (each a wake-up of that thread).
threads() {
    local t
    for t in /proc/"$1"/task/*; do
        printf '%s %s %s\n' "${t##*/}" "$(tr ' ' _ <"$t/comm" 2>/dev/null)" \
            "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status" 2>/dev/null)"
    done
}

# The references of a session, measured one after another: nothing but the session ($base_x, $base_c),
# `oneko -time 33333` ($oneko_app ...) and, when built beside $binary, bench/x_floor ($floor_x ...);
# prints the table's head and their rows.
measure_references() {
    local oneko_binary floor_binary monitors oneko floor
    oneko_binary="$(command -v oneko || echo /usr/games/oneko)"
    floor_binary="$(dirname "$binary")/bench/x_floor"
    sleep 2
    read -r _ base_x _ _ base_c _ < <(measure "")
    "$oneko_binary" -time 33333 >/dev/null 2>&1 &
    oneko=$!
    sleep 2
    read -r oneko_app oneko_x oneko_peak oneko_wakes oneko_c oneko_kids < <(measure "$oneko")
    stop "$oneko"
    floor_x=""
    if [ -x "$floor_binary" ]; then
        "$floor_binary" $((seconds + 10)) &
        floor=$!
        sleep 2
        read -r floor_app floor_x floor_peak floor_wakes floor_c floor_kids < <(measure "$floor")
        stop "$floor"
    else
        echo "no $floor_binary beside the binary (a build with PEMMET_BENCH has it): no floor row" >&2
    fi
    monitors=$(xrandr --listmonitors 2>/dev/null | sed -n 's/^Monitors: //p')
    echo "${monitors:-1} monitor(s) of $(xdpyinfo 2>/dev/null | awk '/dimensions:/ {print $2}'), $seconds s a case, load average $(cut -d' ' -f1 /proc/loadavg)"
    printf "%-22s %10s %10s %10s %10s %10s %10s %10s\n" "" "app %core" "X %core" "X excess" "peak MB" "wakes/s" \
        "comp %core" "kids %core"
    report "nothing" 0 "$base_x" 0 0 "$base_c" 0
    report "oneko -time 33333" "$oneko_app" "$oneko_x" "$oneko_peak" "$oneko_wakes" "$oneko_c" "$oneko_kids"
    if [ -n "$floor_x" ]; then
        report "x_floor, 30 fps square" "$floor_app" "$floor_x" "$floor_peak" "$floor_wakes" "$floor_c" "$floor_kids"
    fi
}

# One row of the table: name, app%, X%, peak MB, wakes/s, comp%, kids%; with each ratio to the references.
report() {
    awk -v name="$1" -v a="$2" -v x="$3" -v base="$base_x" -v peak="$4" -v ref="${oneko_app:-0}" -v w="$5" -v c="$6" \
        -v k="$7" -v floor="${floor_x:-0}" 'BEGIN {
        ratio = ref > 0 ? sprintf("  (%.1fx oneko", a / ref) : "  ("
        excess = floor - base
        if (excess > 0 && x - base > 0) ratio = ratio sprintf(", X/floor %.1f", (x - base) / excess)
        printf "%-22s %10.2f %10.2f %10.2f %10.1f %10.1f %10.2f %10.2f%s)\n", name, a, x, x - base, peak, w, c, k, ratio
    }'
}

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
