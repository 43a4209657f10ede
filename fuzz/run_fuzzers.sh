#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds, all at once.
# Each starts from a working copy of its seed corpus in the build folder, so the tree stays clean;
# any crash, leak, time-out or sanitizer report fails the run, and its input is kept there.
# Usage: fuzz/run_fuzzers.sh SECONDS [BUILD_FOLDER]   (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: $0 SECONDS [BUILD_FOLDER]}
build=${2:-build-fuzz}
targets=(chat_stream transcript_view probe_reply settings_ini user_ini)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DDOODAHRIX_FUZZ=ON -DDOODAHRIX_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
# Each input starts afresh, so a use after free is one within an input: a quarantine of 1 MB holds
# what a chat input frees (about 100 KB; with the long line, about 1 MB), while the default 256 MB
# hands out memory freed long ago, cold in every cache, which made a session's allocations take
# nearly twice the time.
# Allocation stacks of two frames spare an unwinding at every allocation; a finding keeps its
# input, to be run again with full stacks.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=1:malloc_context_size=2
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0
runs="$build/fuzz/runs"
rm -rf "$runs"
pids=()
for target in "${targets[@]}"; do
    dir="$runs/$target"
    mkdir -p "$dir/corpus" "$dir/artifacts"
    # The transcript's text box reads the chat stream as the chat target does.
    seeds=$target
    [ "$target" = transcript_view ] && seeds=chat_stream
    cp fuzz/corpus/"$seeds"/* "$dir/corpus/"
    extra=()
    [ -f "fuzz/$seeds.dict" ] && extra+=(-dict="fuzz/$seeds.dict")
    # A chat input costs from tens of microseconds to milliseconds (a line past the splitter's
    # cap); the quick ones are given more of the time.
    [ "$seeds" = chat_stream ] && extra+=(-entropic_scale_per_exec_time=1)
    # libFuzzer looks up every rare feature an input hits in its list of rare features; with the
    # defaults (a feature stays rare until seen 255 times) that list grows into the hundreds and
    # the look-ups took a quarter of the chat target's time once its corpus had grown. Rare now
    # means seen fewer than 8 times, the 20 rarest kept.
    [ "$target" = chat_stream ] &&
        extra+=(-entropic_feature_frequency_threshold=8 -entropic_number_of_rarest_features=20)
    # A server line is at most 512 bytes, and the long line comes from one repeated arrival:
    # longer chat inputs covered no more edges, only ran slower.
    max_len=8192
    [ "$target" = chat_stream ] && max_len=512
    "$build/fuzz/fuzz_$target" "$dir/corpus" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -timeout=10 -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
        "${extra[@]}" >"$dir/log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    dir="$runs/$target"
    if wait "${pids[$i]}" && [ -z "$(ls -A "$dir/artifacts")" ]; then
        echo "$target: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/log" | \
            grep -o '[0-9]*$') runs in ${seconds}s, corpus $(ls "$dir/corpus" | wc -l) files, no findings"
    else
        failed=1
        echo "$target: FAILED (log: $dir/log, inputs: $dir/artifacts)" >&2
        tail -n 40 "$dir/log" >&2
    fi
done
exit "$failed"
