#!/usr/bin/env bash
# Several of our programs on the same two processors: starts share_bench processes pinned
# together with taskset, first three on the Virtual device, then a JACK server on its dummy
# driver with two clients of ours, all of them switching between workers and the own queue
# at the same moments, in rounds (workers, own queue, workers, own queue ...) so that what
# else the machine does in the meantime falls on both modes alike; waits for them and prints
# one table of every program's figures, summed over the rounds (and the server's xruns in
# each mode). A stall probe on the same processors notes when the machine itself took them
# from every thread (a virtual machine's host, the kernel): late callbacks within such a
# stall are counted apart, and the verdict judges the rest. Everything it starts it stops,
# and it ends within its time.
# Usage: bench/share_bench.sh [--cpus A,B] [--seconds S] [--rounds N] [--programs N] [--clients N]
#                             [--skip-virtual] [--skip-jack] [--quick] [--bench PATH] [--keep DIR]
#                             [-- share_bench options]
set -u

here="$(cd "$(dirname "$0")" && pwd)"
bench="${SHARE_BENCH:-$here/../build/bench/share_bench}"
probe=""
last=$(( $(nproc --all) - 1 ))
cpus="$(( last > 0 ? last - 1 : 0 )),$last"      # the machine's last two processors
seconds=20      # each mode's measured time, over all rounds
rounds=4
settle=1
programs=3
clients=2
virtual=1
jack=1
keep=""
extra=()
status=0
ours=" "        # the programs' processes (children of their timeouts) and the server

fail() { echo "share_bench.sh: $*" >&2; exit 2; }
whole() { [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -ge "$3" ] && [ "$2" -le "$4" ] || fail "$1 needs a whole number ($3 to $4)"; }

while [ $# -gt 0 ]; do
    case "$1" in
        --cpus)         [[ "${2:-}" =~ ^[0-9]+(,[0-9]+)*$ ]] || fail "--cpus needs a list such as 13,14"; cpus="$2"; shift ;;
        --seconds)      whole --seconds "${2:-}" 1 600; seconds="$2"; shift ;;
        --rounds)       whole --rounds "${2:-}" 1 20; rounds="$2"; shift ;;
        --programs)     whole --programs "${2:-}" 1 8; programs="$2"; shift ;;
        --clients)      whole --clients "${2:-}" 1 8; clients="$2"; shift ;;
        --skip-virtual) virtual=0 ;;
        --skip-jack)    jack=0 ;;
        --quick)        seconds=1; settle=1; rounds=1 ;;
        --keep)         [ -n "${2:-}" ] || fail "--keep needs a folder"; keep="$2"; shift ;;
        --bench)        [ -n "${2:-}" ] || fail "--bench needs the share_bench program"; bench="$2"; shift ;;
        --)             shift; extra=("$@"); break ;;
        *)              fail "unknown option $1" ;;
    esac
    shift
done

[ -x "$bench" ] || fail "no share_bench program at $bench (build it first)"
probe="$(dirname "$bench")/stall_probe"
[ -x "$probe" ] || fail "no stall_probe program beside $bench (build it first)"
taskset -c "$cpus" true 2> /dev/null || fail "cannot run on processors $cpus"

work="$(mktemp -d /tmp/share_bench.XXXXXX)"
jackd_pid=""

# Stops what still runs of what this script started: its jobs not yet waited for, so never
# a process id that another process may have taken since.
cleanup()
{
    local running
    running="$(jobs -p)"
    [ -n "$running" ] && kill $running 2> /dev/null && sleep 0.5
    running="$(jobs -p)"
    [ -n "$running" ] && kill -KILL $running 2> /dev/null
    wait 2> /dev/null
    [ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/* "$keep"/ 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Each program plays both modes in every round, each mode in a slot of settle + its share of
# the seconds, from a start time they all share; a program ends at that time plus every slot.
# The share_bench programs take fractions of a second.
share="$(awk -v s="$seconds" -v r="$rounds" 'BEGIN { printf "%.3f", s / r }')"
awk -v s="$share" 'BEGIN { exit !(s >= 0.5) }' || fail "--seconds $seconds over $rounds rounds leaves under 0.5 s a slot"
slot_ms="$(awk -v s="$share" -v t="$settle" 'BEGIN { printf "%d", (s + t) * 1000 }')"
slots=$(( 2 * rounds ))
modes="$(for r in $(seq 1 "$rounds"); do printf 'on,off,'; done)"
modes="${modes%,}"
limit=$(( 10 + slots * slot_ms / 1000 + 30 ))

now_ms() { date +%s%3N; }

# Runs the programs in "$@" (names) on the device $1 and waits for them, at most $limit s.
play()
{
    local device="$1"; shift
    local start=$(( $(now_ms) + 5000 ))
    local pids=()
    for name in "$@"; do
        timeout -k 5 "$limit" taskset -c "$cpus" "$bench" --device "$device" --name "$name" --seconds "$share" \
            --settle "$settle" --modes "$modes" --start-at "$start" "${extra[@]}" > "$work/$name.out" 2> "$work/$name.err" &
        pids+=($!)
    done
    echo "$start" > "$work/$device.start"
    sleep 0.5
    for pid in "${pids[@]}"; do
        ours+="$pid $(pgrep -P "$pid" | tr '\n' ' ') "
    done
    local i
    for i in "${!pids[@]}"; do
        wait "${pids[$i]}"
        local rc=$?
        [ "$rc" -eq 0 ] || status=1
        [ "$rc" -eq 0 ] || echo "share_bench.sh: program $(( i + 1 )) on $device ended with $rc: $(tr '\n' ' ' < "$work/${@:$(( i + 1 )):1}.err" | head -c 400)" >&2
    done
}

echo "share_bench.sh: processors $cpus, ${seconds} s per mode in $rounds rounds; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# The stall probe watches the processors for the whole run and prints what it saw once stopped.
taskset -c "$cpus" "$probe" --seconds $(( 2 * limit + 60 )) > "$work/stalls.log" 2> "$work/stalls.err" &
probe_pid=$!
ours+="$probe_pid "

# Other real-time threads twice a second: those last seen on our processors, and those above
# ours (priority over 50) that may run on them wherever they were seen. One above ours takes
# the processors from all of ours at once.
(
    while :; do
        ps -eLo pid=,tid=,psr=,cls=,rtprio=,comm= | awk -v now="${EPOCHREALTIME/./}" -v cpus="$cpus" '
            function allowed (tid,    line, list, parts, n, i, r, ours, c)
            {
                line = ""
                while ((getline l < ("/proc/" tid "/status")) > 0)
                    if (l ~ /^Cpus_allowed_list:/) line = l
                close ("/proc/" tid "/status")
                sub (/^Cpus_allowed_list:[ \t]*/, "", line)
                n = split (line, parts, ",")
                split (cpus, ours, ",")
                for (i = 1; i <= n; i++)
                {
                    split (parts[i], r, "-")
                    if (r[2] == "") r[2] = r[1]
                    for (c in ours)
                        if (ours[c] + 0 >= r[1] + 0 && ours[c] + 0 <= r[2] + 0) return line
                }
                return ""
            }
            ($4 == "RR" || $4 == "FF") && $6 !~ /^(migration|watchdog|irq|cpuhp|idle_inject)/ {
                here = index ("," cpus ",", "," $3 ",") > 0
                if (here || $5 > 50) { a = allowed($2); if (here || a != "") print now, $1, $2, $3, $4, $5, $6, "allowed=" a }
            }'
        sleep 0.5
    done > "$work/realtime.log"
) &

if [ "$virtual" -eq 1 ]; then
    names=()
    for i in $(seq 1 "$programs"); do names+=("V$i"); done
    play virtual "${names[@]}"
fi

xruns_on="-"; xruns_off="-"; jack_rt=""
if [ "$jack" -eq 1 ]; then
    if ! command -v jackd > /dev/null; then
        echo "share_bench.sh: no jackd: the JACK row is left out" >&2
    else
        server="share-bench-$$"
        realtime=()
        jack_rt="real-time"
        if ! chrt -f 1 true 2> /dev/null; then
            realtime=(--no-realtime); jack_rt="no real-time (no rights)"
        fi
        # Every line the server prints, with the time it came.
        JACK_NO_AUDIO_RESERVATION=1 taskset -c "$cpus" jackd "${realtime[@]}" -n "$server" -d dummy -r 48000 -p 64 \
            > >(while IFS= read -r line; do echo "${EPOCHREALTIME/./} $line"; done > "$work/jackd.log") 2>&1 &
        jackd_pid=$!
        ours+="$jackd_pid "
        if JACK_DEFAULT_SERVER="$server" timeout 15 jack_wait -w -t 10 > /dev/null 2>&1; then
            names=()
            for i in $(seq 1 "$clients"); do names+=("J$i"); done
            JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1 play jack "${names[@]}"
            start="$(cat "$work/jack.start")"
            kill "$jackd_pid" 2> /dev/null
            wait "$jackd_pid" 2> /dev/null
            sleep 0.2
            # The server's xruns in each mode's measured time, over every round (its lines carry
            # microseconds): a client that was not finished when its cycle ended, and a cycle
            # that began late. The slots alternate, workers first.
            count_xruns()
            {
                awk -v start="$start" -v slot="$slot_ms" -v settle="$(( settle * 1000 ))" -v slots="$slots" -v first="$1" '
                    {
                        ms = $1 / 1000 - start
                        k = int (ms / slot)
                        if (ms < 0 || k >= slots || k % 2 != first || ms - k * slot < settle) next
                        if ($0 ~ /was not finished/) clients++; else if ($0 ~ /Process XRun/) cycles++
                    } END { printf "%d (clients %d, cycles %d)", clients + cycles, clients, cycles }' "$work/jackd.log"
            }
            xruns_on="$(count_xruns 0)"
            xruns_off="$(count_xruns 1)"
        else
            echo "share_bench.sh: the JACK server did not start: the JACK row is left out. Its output:" >&2
            cut -d' ' -f2- "$work/jackd.log" >&2
        fi
    fi
fi

kill -TERM "$probe_pid" 2> /dev/null
wait "$probe_pid" 2> /dev/null
probe_rt="$(sed -n 's/^stall_probe on .*realtime=\([^ ]*\).*/\1/p' "$work/stalls.log")"

# Late callbacks of a program's file within the machine's own stalls, per mode: those whose
# gap the stalls on one processor between its output and the one before account for, so that
# without them it would not have been late.
in_stalls()
{
    awk '
        FNR == NR {
            if ($1 == "stall_probe" && $2 == "stall") { split ($3, c, "="); split ($4, a, "="); split ($5, b, "="); n++; cpu[n] = c[2]; from[n] = a[2]; to[n] = a[2] + b[2] }
            next
        }
        $1 == "share_bench" && $2 == "late" {
            split ($4, m, "="); split ($5, e, "="); split ($6, g, "="); split ($7, t, "=")
            delete lost
            top = 0
            for (i = 1; i <= n; i++)
            {
                lo = from[i] > e[2] - g[2] ? from[i] : e[2] - g[2]
                hi = to[i] < e[2] ? to[i] : e[2]
                if (hi > lo && (lost[cpu[i]] += hi - lo) > top) top = lost[cpu[i]]
            }
            if (top > 0 && g[2] - top <= t[2]) hit[m[2]]++
        }
        END { printf "%d %d", hit["on"], hit["off"] }' "$work/stalls.log" "$1"
}

echo
printf '%-8s %-4s %-7s %-4s %7s %5s %7s %9s %6s %9s %7s %5s %6s %-11s %-11s %9s %6s %s\n' \
    "device" "prog" "workers" "" "blocks" "late" "stalled" "gap ms" "at r:s" "p99.9 ms" "load %" "eng %" "cpu %" "device thr" "worker thr" "dev wait" "let go" "server xruns"
for f in "$work"/V*.out "$work"/J*.out; do
    [ -e "$f" ] || continue
    [ "$(grep -c '^share_bench result' "$f")" -eq "$slots" ] || status=1
    # Each mode summed over its rounds: blocks, late callbacks, waits and workers let go
    # added up, the longest gap and the worst p99.9 of any round, the shares averaged.
    read -r stalled_on stalled_off <<< "$(in_stalls "$f")"
    grep '^share_bench result' "$f" | awk -v xon="$xruns_on" -v xoff="$xruns_off" -v son="$stalled_on" -v soff="$stalled_off" '
        {
            delete v
            for (i = 3; i <= NF; i++) { split ($i, kv, "="); v[kv[1]] = kv[2] }
            m = v["mode"]
            if (!(m in n)) { order[++modes] = m; dev[m] = v["device"]; name[m] = v["name"]; ds[m] = v["device_sched"]; ws[m] = v["worker_sched"] }
            n[m]++
            if (v["worker_sched"] != "none") ws[m] = v["worker_sched"]
            if (v["workers"] + 0 > workers[m] + 0) workers[m] = v["workers"] + 0; else workers[m] += 0
            blocks[m] += v["blocks"]; late[m] += v["late"]; wait[m] += v["device_waited_ms"]; letgo[m] += v["let_go"]
            if (v["longest_gap_ms"] + 0 > gap[m] + 0) { gap[m] = v["longest_gap_ms"]; at[m] = sprintf ("%d:%s", n[m], v["longest_gap_at_s"]) }
            if (v["p999_gap_ms"] + 0 > p999[m] + 0) p999[m] = v["p999_gap_ms"]
            load[m] += v["load_pct"]; eng[m] += v["engaged_pct"]; cpu[m] += v["cpu_pct"]
        }
        END {
            for (k = 1; k <= modes; k++)
            {
                m = order[k]
                x = dev[m] == "jack" ? (m == "on" ? xon : xoff) : ""
                printf "%-8s %-4s %-7s %-4s %7d %5d %7d %9s %6s %9s %7.1f %5.0f %6.1f %-11s %-11s %9.1f %6d %s\n",
                    dev[m], name[m], m, "(" workers[m] ")", blocks[m], late[m], m == "on" ? son : soff, gap[m], at[m], p999[m],
                    load[m] / n[m], eng[m] / n[m], cpu[m] / n[m], ds[m], ws[m], wait[m], letgo[m], x
            }
        }'
done
echo "Each mode summed over its rounds. late: callbacks whose output came more than 1.5 periods after the one before;"
echo "stalled: of them, those that the machine's own stalls on these processors account for (the probe saw them);"
echo "gap ms: the longest time between two callbacks' outputs, at r:s, s seconds into round r's measurement; load %:"
echo "the graph's work against the period; eng %: of the time, the workers were woken for blocks; cpu %: the process's"
echo "CPU time against the period; worker thr: as last seen (one below the device thread's priority while it waits);"
echo "dev wait: ms the device thread stood ready but not running; let go: the times the workers ran too little of the"
echo "work and the device thread rendered alone for a while"
awk -v ours="$ours" 'index (ours, " " $2 " ") == 0 { n++; if ($6 > top) top = $6; sub (/^allowed=/, "", $NF); names[$7 " (" $2 ", " $5 ":" $6 ", processors " $NF ")"] = 1 }
    END { if (n == 0) print "no other program'"'"'s real-time thread seen on these processors";
          else { printf "other programs'"'"' real-time threads seen on these processors in %d samples, priority up to %d:", n, top;
                 for (k in names) printf " %s", k; print "" } }' "$work/realtime.log"
[ -n "$jack_rt" ] && echo "JACK server: $jack_rt, dummy driver, 48000 Hz, 64 samples"

# What the probe saw: without real-time rights its own wakes wait for our threads, so its
# stalls say nothing of the machine and no late callback is set apart.
if [ "$probe_rt" = "" ] || [ "$probe_rt" = "no" ]; then
    echo "stall probe: no real-time rights: late callbacks are judged whole"
    judge_stalls=0
else
    awk '$2 == "stall" { split ($5, b, "="); n++; if (b[2] + 0 > top) top = b[2] + 0 }
         $2 == "done" { split ($4, w, "="); wakes += w[2] }
         END { printf "stall probe (%s, a thread on each processor every %s us): %d stalls of the machine in %d wakes, the longest %d us\n", rt, period, n, wakes, top }' \
        rt="$probe_rt" period="$(sed -n 's/^stall_probe on .*period_us=\([0-9]*\).*/\1/p' "$work/stalls.log")" "$work/stalls.log"
    judge_stalls=1
fi
stalled_on=0; stalled_off=0
for f in "$work"/V*.out "$work"/J*.out; do
    [ -e "$f" ] || continue
    read -r a b <<< "$(in_stalls "$f")"
    stalled_on=$(( stalled_on + a )); stalled_off=$(( stalled_off + b ))
done

# The verdict on the workers against the own queue, over every program of the run: no gap of
# 10 ms or more with workers unless the own queue had one too (then the run cannot judge
# gaps), no more late callbacks outside the machine's stalls, and at most 1.25 times the CPU
# time.
cat "$work"/V*.out "$work"/J*.out 2> /dev/null | grep '^share_bench result' | awk -v judge="$judge_stalls" -v son="$stalled_on" -v soff="$stalled_off" '
    {
        for (i = 3; i <= NF; i++) { split ($i, kv, "="); v[kv[1]] = kv[2] }
        m = v["mode"]; n[m]++
        late[m] += v["late"]; cpu[m] += v["cpu_pct"]
        if (v["longest_gap_ms"] + 0 > gap[m] + 0) gap[m] = v["longest_gap_ms"]
        if (v["longest_gap_ms"] + 0 >= 10) holes[m]++
    }
    END {
        if (n["on"] == 0 || n["off"] == 0) { print "verdict: cannot judge (a mode is missing)"; exit }
        if (holes["off"] > 0)
            g = sprintf ("cannot judge gaps (the own queue had %d of 10 ms or more, up to %s ms)", holes["off"], gap["off"])
        else if (holes["on"] > 0)
            { g = sprintf ("FAIL: %d gaps of 10 ms or more with workers (up to %s ms), none on the own queue", holes["on"], gap["on"]); bad = 1 }
        else
            g = sprintf ("ok: no gap of 10 ms (longest %s ms with workers, %s ms on the own queue)", gap["on"], gap["off"])
        own["on"] = late["on"] - (judge ? son : 0); own["off"] = late["off"] - (judge ? soff : 0)
        l = sprintf ("%s: %d late callbacks with workers, %d on the own queue", own["on"] <= own["off"] ? "ok" : "FAIL", own["on"], own["off"])
        if (judge) l = l sprintf (", outside the machine'"'"'s stalls (within them %d / %d)", son, soff)
        if (own["on"] > own["off"]) bad = 1
        r = cpu["off"] > 0 ? cpu["on"] / cpu["off"] : 0
        c = sprintf ("%s: CPU %.2fx the own queue'"'"'s (at most 1.25x)", r <= 1.25 ? "ok" : "FAIL", r)
        if (r > 1.25) bad = 1
        verdict = bad ? "FAIL" : (holes["off"] > 0 ? "ok, gaps not judged" : "ok")
        printf "verdict: %s\n  gaps: %s\n  late: %s\n  cpu: %s\n", verdict, g, l, c
    }'

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
