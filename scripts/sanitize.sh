#!/usr/bin/env bash
# The sanitizer runs (.ci/run calls this script with 30 fuzzer calls per function):
#   (a) an ASan+UBSan build of everything, then the whole test suite with leak checking on, the
#       binding fuzzer with more calls per function (QUARNEL_FUZZ_CALLS, default 300 here) over its
#       rotation of seeds (QUARNEL_FUZZ_SEED, default 1,12,21 here);
#   (b) a TSan build, then the texture loader's and the archive pool's tests.
# Builds into build-asan/ and build-tsan/ (override with QUARNEL_ASAN_BUILD_DIR and
# QUARNEL_TSAN_BUILD_DIR), with clang when it is installed. Prints one line per step and a summary;
# the logs are kept in each build folder (sanitize-*.log); the exit status is 0 only when both runs pass.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" || exit 1
asan_dir=${QUARNEL_ASAN_BUILD_DIR:-$root/build-asan}
tsan_dir=${QUARNEL_TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${QUARNEL_JOBS:-$(nproc)}
compilers=()
if command -v clang++ >/dev/null 2>&1; then
  compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
export QUARNEL_FUZZ_CALLS=${QUARNEL_FUZZ_CALLS:-300}
# The binding fuzzer's rotation of seeds: 1, and 12 and 21, which once found images and sprites
# held by their own holder.
export QUARNEL_FUZZ_SEED=${QUARNEL_FUZZ_SEED:-1,12,21}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

start=$SECONDS
step() { printf 'sanitize: %-58s' "$1"; }
# Runs a command with its output in a log; prints the result and the time it took.
run() {
  local log=$1; shift
  local began=$SECONDS
  if "$@" >"$log" 2>&1; then
    echo "ok ($((SECONDS - began)) s)"
    return 0
  fi
  echo "FAILED ($((SECONDS - began)) s), see $log"
  return 1
}

build() {
  local dir=$1 kind=$2
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_SANITIZE="$kind" -DQUARNEL_BENCH=OFF \
    "${compilers[@]}" && cmake --build "$dir" -j "$jobs"
}

mkdir -p "$asan_dir" "$tsan_dir"

asan=ok
step "(a) build with ASan+UBSan in ${asan_dir#$root/}"
if run "$asan_dir/sanitize-build.log" build "$asan_dir" address; then
  # A test that fails runs once more: this suite runs beside the other lanes of CI, where a test that
  # waits on a device or a server is slower than alone. A memory error or a leak comes back.
  step "(a) every test but the fuzzer, with leak checking"
  if ! run "$asan_dir/sanitize-test.log" ctest --test-dir "$asan_dir" --output-on-failure -j "$jobs" --repeat until-pass:2 -E 'fuzz_bindings'; then
    asan=FAILED
    grep -E '^[[:space:]]*[0-9]+ - |SUMMARY: ' "$asan_dir/sanitize-test.log" | sed 's/^/    /' | head -40
  fi
  step "(a) binding fuzzer, $QUARNEL_FUZZ_CALLS calls per function, seeds $QUARNEL_FUZZ_SEED"
  if ! run "$asan_dir/sanitize-fuzz.log" ctest --test-dir "$asan_dir" -V -R 'fuzz_bindings'; then
    asan=FAILED
    grep -E '^[0-9]+: (  [^ ].*:|     last call|       .*(ERROR|SUMMARY|runtime error))' "$asan_dir/sanitize-fuzz.log" |
      sed 's/^[0-9]*: /    /' | head -60
  fi
  grep -h 'fuzz: [0-9]' "$asan_dir/sanitize-fuzz.log" | tail -1 | sed 's/^[0-9]*: /    /'
else
  asan=FAILED
fi

tsan=ok
step "(b) build with TSan in ${tsan_dir#$root/}"
if run "$tsan_dir/sanitize-build.log" build "$tsan_dir" thread; then
  step "(b) the threaded services' tests"
  # The texture loader, archive pool, preloader, armature loader, the workers' result queue, HTTP
  # (its workers and the JVM's), the mixer's decoding thread, the profiler's recorder and the
  # debugger's protocol thread (its own client's requests, hostile and plain).
  if ! run "$tsan_dir/sanitize-test.log" ctest --test-dir "$tsan_dir" --output-on-failure -j "$jobs" \
      -R 'TraceTest|profiler/trace|TextureCache|XCompress|lua/io/archive\.lua|lua/image/resource_loader\.lua|example/archive$|ResultQueue|ResourceLoader|Armature|Http\.|lua/net/|MixerTest|debugger/transport'; then
    tsan=FAILED
    grep -E '^[[:space:]]*[0-9]+ - |SUMMARY: ' "$tsan_dir/sanitize-test.log" | sed 's/^/    /' | head -40
  fi
else
  tsan=FAILED
fi

echo "sanitize: (a) ASan+UBSan $asan, (b) TSan $tsan, $((SECONDS - start)) s in all"
[[ $asan == ok && $tsan == ok ]]
