#!/usr/bin/env bash
# clang-tidy over the source folders named (e.g. `tools/tidy.sh engine ui`),
# or, with none, over the folders this branch changed since it left main;
# the checks and the naming per folder are in the .clang-tidy files. Reads
# the compile commands of a build (-p BUILD, default build-tests; CMake
# writes them). Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-tests
if [ "${1:-}" = "-p" ]; then
  build=$2
  shift 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: no $build/compile_commands.json: configure that build first" >&2
  exit 2
fi

folders=("$@")
if [ ${#folders[@]} -eq 0 ]; then
  base=$(git merge-base HEAD main 2>/dev/null || true)
  if [ -z "$base" ]; then
    echo "tidy: name the folders (no main to compare with)" >&2
    exit 2
  fi
  # A layer is a top-level folder, or terminal/<layer>.
  mapfile -t folders < <(git diff --name-only "$base" -- '*.cpp' '*.h' |
    awk -F/ '$1 == "terminal" && NF > 2 { print $1 "/" $2; next } NF > 1 { print $1 }' |
    grep -vE '^(tests|bench)$' | sort -u)
  if [ ${#folders[@]} -eq 0 ]; then
    echo "tidy: no source changed since main"
    exit 0
  fi
fi
for folder in "${folders[@]}"; do
  if [ ! -d "$folder" ]; then
    echo "tidy: no folder $folder" >&2
    exit 2
  fi
done

echo "tidy: ${folders[*]}"
pattern="$(pwd)/($(IFS='|'; echo "${folders[*]}"))/"
run-clang-tidy -p "$build" -j "${TIDY_JOBS:-$(nproc)}" -quiet "$pattern" > "$build/tidy.log" 2>&1 || {
  grep -E "(warning|error):" "$build/tidy.log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2
  echo "tidy: findings above (all of it in $build/tidy.log)" >&2
  exit 1
}
echo "tidy: clean"
