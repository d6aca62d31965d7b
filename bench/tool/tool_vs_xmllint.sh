#!/usr/bin/env bash
# The tarvex tool against xmllint on one generated document (about 50 MB,
# ~287k <name> elements): `xpath //name` against `xmllint --xpath //name`,
# `cat --indent` against `xmllint --format`. Each command runs ROUNDS times
# (default 5) with its output to /dev/null, the commands taking turns round
# by round; the table gives the medians of the elapsed time, of the
# processor time (user + system) and of the peak resident size
# (/usr/bin/time -v), and the fastest elapsed time (on a shared machine the
# least disturbed run), and the bytes of log one run of the tool wrote (the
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

# once NAME CMD...: runs the command once, adds "elapsed_s cpu_s peak_MB
# log_bytes" to $work/NAME.runs
once() {
  local name=$1
  shift
  rm -f "$work"/*.log*
  TMPDIR=$work /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" ||
    { echo "$name failed:" >&2; cat "$work/err.txt" >&2; exit 1; }
  awk -F': ' -v logbytes="$(cat "$work"/*.log* 2>/dev/null | wc -c)" '
    /Elapsed \(wall clock\)/ {n = split($2, p, ":"); for (k = 1; k <= n; k++) t = t * 60 + p[k]}
    /User time|System time/ {c += $2}
    /Maximum resident set size/ {m = $2 / 1024}
    END {printf "%s %s %.0f %d\n", t, c, m, logbytes}' "$work/time.txt" >>"$work/$name.runs"
}

for ((i = 0; i < rounds; i++)); do
  once xmllint_xpath xmllint --xpath //name "$doc"
  once tarvex_xpath "$tool" xpath "$doc" //name
  once xmllint_format xmllint --format "$doc"
  once tarvex_indent "$tool" cat "$doc" --indent
done

# NAME median_elapsed median_cpu median_MB log_bytes fastest_elapsed
results=$(for name in xmllint_xpath tarvex_xpath xmllint_format tarvex_indent; do
  f=$work/$name.runs
  echo "$name $(cut -d' ' -f1 "$f" | median) $(cut -d' ' -f2 "$f" | median) $(cut -d' ' -f3 "$f" | median)" \
    "$(cut -d' ' -f4 "$f" | sort -g | tail -1) $(cut -d' ' -f1 "$f" | sort -g | head -1)"
done)

echo "$results" | awk '
  {t[$1] = $2; c[$1] = $3; m[$1] = $4; l[$1] = $5; f[$1] = $6}
  function row(label, x, y, memtarget) {
    printf "| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %d | %d | %.2f | %s |\n", label,
      t[x], t[y], t[y] / t[x], f[y] / f[x], c[x], c[y], c[y] / c[x], m[x], m[y], m[y] / m[x], memtarget
  }
  END {
    print "| command | xmllint s | tarvex s | ratio | fastest ratio | xmllint cpu s | tarvex cpu s | cpu ratio | xmllint MB | tarvex MB | memory ratio | memory target |"
    print "|---|---|---|---|---|---|---|---|---|---|---|---|"
    row("xpath //name", "xmllint_xpath", "tarvex_xpath", "-")
    row("cat --indent (xmllint --format)", "xmllint_format", "tarvex_indent", "<= 1.5")
    printf "time target: ratio <= 1.3 for both; log of one run (largest): xpath %d bytes, cat --indent %d bytes\n",
      l["tarvex_xpath"], l["tarvex_indent"]
  }'
