#!/bin/bash
# The end-to-end tests run again and again on a loaded machine: two CPU hogs
# beside them, started here and ended here by their own process ids. Run from
# the build folder: tests/e2e_under_load.sh [RUNS], 20 unless given. Prints
# one line a run and the failures; exits 1 if any run failed.
set -u
runs=${1:-20}
yes > /dev/null &
hog1=$!
yes > /dev/null &
hog2=$!
trap 'kill "$hog1" "$hog2"' EXIT

failed=0
for run in $(seq 1 "$runs"); do
    start=$SECONDS
    if ctest -L e2e --output-on-failure > "e2e-under-load-$run.log" 2>&1; then
        echo "run $run: passed in $((SECONDS - start)) s"
        rm "e2e-under-load-$run.log"
    else
        failed=$((failed + 1))
        echo "run $run: FAILED in $((SECONDS - start)) s, see e2e-under-load-$run.log"
        grep -E '^ +[0-9]+ - ' "e2e-under-load-$run.log"
    fi
done
echo "$failed of $runs runs failed"
[ "$failed" -eq 0 ]
