#!/usr/bin/env bash
# The tarvex tool against xmllint on one generated document (about 50 MB,
# ~287k <name> elements): `xpath //name` against `xmllint --xpath //name`,
# `cat --indent` against `xmllint --format`. Each command runs ROUNDS times
# (default 5) with its output to /dev/null; the table gives the medians of
# the elapsed time, of the processor time (user + system) and of the peak
# resident size (/usr/bin/time -v), and the bytes of log one run of the tool wrote (the
# default logger, in TMPDIR).
# Usage: bench/tool/tool_vs_xmllint.sh [TARVEX] [ROUNDS]
#   TARVEX defaults to build/release/cli/tarvex (a Release build).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tool=${1:-$root/build/release/cli/tarvex}
rounds=${2:-5}
[ -x "$tool" ] || { echo "no tarvex at $tool (build Release first)" >&2; exit 2; }
command -v xmllint >/dev/null || { echo "xmllint missing (apt-get install libxml2-utils)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing (apt-get install time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-toolbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
doc=$work/doc.xml
python3 "$here/make_document.py" "$doc"
hits=$(grep -c '<name>' "$doc")
echo "document: $(stat -c %s "$doc") bytes, $hits <name> elements; $rounds rounds"

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# measure NAME CMD...: prints "NAME elapsed_s cpu_s peak_MB" (medians)
measure() {
  local name=$1 times=() cpus=() mems=() i
  shift
  for ((i = 0; i < rounds; i++)); do
    rm -f "$work"/*.log*
    TMPDIR=$work /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" ||
      { echo "$name failed:" >&2; cat "$work/err.txt" >&2; exit 1; }
    times+=("$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0;
                for (k = 1; k <= n; k++) s = s * 60 + p[k]; print s}' "$work/time.txt")")
    cpus+=("$(awk -F': ' '/User time|System time/ {s += $2} END {print s}' "$work/time.txt")")
    mems+=("$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$work/time.txt")")
  done
  echo "$name $(printf '%s\n' "${times[@]}" | median) $(printf '%s\n' "${cpus[@]}" | median)" \
    "$(printf '%s\n' "${mems[@]}" | median) $(cat "$work"/*.log* 2>/dev/null | wc -c)"
}

results=$(
  measure xmllint_xpath xmllint --xpath //name "$doc"
  measure tarvex_xpath "$tool" xpath "$doc" //name
  measure xmllint_format xmllint --format "$doc"
  measure tarvex_indent "$tool" cat "$doc" --indent
)

echo "$results" | awk '
  {t[$1] = $2; c[$1] = $3; m[$1] = $4; l[$1] = $5}
  function row(label, x, y, memtarget) {
    printf "| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %d | %d | %.2f | %s |\n", label,
      t[x], t[y], t[y] / t[x], c[x], c[y], c[y] / c[x], m[x], m[y], m[y] / m[x], memtarget
  }
  END {
    print "| command | xmllint s | tarvex s | ratio | xmllint cpu s | tarvex cpu s | cpu ratio | xmllint MB | tarvex MB | memory ratio | memory target |"
    print "|---|---|---|---|---|---|---|---|---|---|---|"
    row("xpath //name", "xmllint_xpath", "tarvex_xpath", "-")
    row("cat --indent (xmllint --format)", "xmllint_format", "tarvex_indent", "<= 1.5")
    printf "time target: ratio <= 1.3 for both; log of one run: xpath %d bytes, cat --indent %d bytes\n",
      l["tarvex_xpath"], l["tarvex_indent"]
  }'
