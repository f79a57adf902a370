#!/bin/sh
# Runs the real program under Xvfb on the simulated counter at a 1 ms gate with
# 24 channels, graph view and the three measurement logs on, and prints its CPU
# use as a share of one core: the whole program, its GUI thread and the rest
# (report thread, X event thread). With --stability the stability window is
# open on all 24 channels as well. No local TCP server runs, so the report-log
# lines have no listener: the figures include what they cost then.
#
# On a shared virtual machine one run can differ from the next by a whole
# percent of a core, so the script can repeat the run and prints the median.
# Usage: bench/cpu_usage.sh [--stability] [build folder] [seconds] [runs]
set -eu
stability=0
if [ "${1:-}" = "--stability" ]; then stability=1; shift; fi
build=$(cd "${1:-build}" && pwd)
seconds=${2:-30}
runs=${3:-1}
goal=2.5
guigoal=0.5
if [ $stability -eq 1 ]; then goal=3.5; guigoal=; fi
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xpid=$!
pid=
work=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; kill "$xpid" 2>/dev/null || true; if [ -n "$work" ]; then rm -rf "$work"; fi' EXIT
sleep 1

# Nanoseconds of CPU the scheduler charged: all threads, and the main (GUI) thread.
cpu_all() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
cpu_gui() { awk '{ printf "%.0f", $1 }' /proc/"$pid"/task/"$pid"/schedstat; }

results=
guis=
run=1
while [ $run -le "$runs" ]; do
    work=$(mktemp -d)
    mkdir "$work/bin"
    cp "$build/bin/zvam" "$work/bin/"
    ln -s "$build/lib" "$work/lib"
    printf 'Text_Graph=Graph\nPhase_Log=True\nFrequ_Log=True\nPhDff_Log=True\nTop=0\nLeft=0\n' > "$work/bin/zvam.ini"
    if [ $stability -eq 1 ]; then
        printf 'Stab_Visible=True\nStab_Source=Phase\nStab_Channels=%s\n' "$(seq -s, 1 24)" >> "$work/bin/zvam.ini"
    fi
    (cd "$work" && DISPLAY=$display ZVAM_SIM_OPTIONS="channels=24 gate=0" exec ./bin/zvam >/dev/null 2>&1) &
    pid=$!
    sleep 3 # start-up is not part of the steady state
    a0=$(cpu_all); g0=$(cpu_gui); t0=$(date +%s.%N)
    sleep "$seconds"
    a1=$(cpu_all); g1=$(cpu_gui); t1=$(date +%s.%N)
    logs=$(ls "$work/bin" | grep -c '_P\|_F' || true)
    kill -TERM "$pid"
    wait "$pid" || true
    pid=
    rm -rf "$work"
    work=
    share=$(awk -v a0="$a0" -v a1="$a1" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.2f", (a1 - a0) / 1e7 / (t1 - t0) }')
    gui=$(awk -v g0="$g0" -v g1="$g1" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.2f", (g1 - g0) / 1e7 / (t1 - t0) }')
    awk -v a0="$a0" -v a1="$a1" -v g0="$g0" -v g1="$g1" -v t0="$t0" -v t1="$t1" -v r="$run" -v logs="$logs" \
        'BEGIN { d = (t1 - t0) * 1e7; printf "run %d: %.2f%% of one core (GUI thread %.2f%%, the rest %.2f%%) over %.1f s, %d measurement log files\n", r, (a1 - a0) / d, (g1 - g0) / d, (a1 - a0 - g1 + g0) / d, t1 - t0, logs }'
    results="$results $share"
    guis="$guis $gui"
    run=$((run + 1))
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
all=$(echo "$results" | median)
guithread=$(echo "$guis" | median)
worst=$(echo "$results" | tr ' ' '\n' | grep . | sort -n | tail -1)
window=
if [ $stability -eq 1 ]; then window=" with the stability window"; fi
echo "zvam CPU use$window: $all% of one core, worst run $worst% (median of $runs run(s) of $seconds s; goal: at most $goal%)"
if [ -n "$guigoal" ]; then
    echo "GUI thread: $guithread% of one core (median; goal: at most $guigoal%)"
else
    echo "GUI thread: $guithread% of one core (median)"
fi
