#!/usr/bin/env bash
# The short fuzz run for CI: every target for TVX_FUZZ_SMOKE_SECONDS
# (default 10) seconds, from the seed corpora, once for each engine in
# TVX_FUZZ_ENGINES (default both: libxml2 native), each in its own build
# directory. The differential target reports crashes and sanitizer findings
# only, until the native engine agrees with the libxml2 engine.
set -euo pipefail
export TVX_FUZZ_DIFFERENCES=${TVX_FUZZ_DIFFERENCES:-ignore}
run="$(dirname "$0")/run.sh"
status=0
for engine in ${TVX_FUZZ_ENGINES:-libxml2 native}; do
  TVX_FUZZ_ENGINE=$engine "$run" "${TVX_FUZZ_SMOKE_SECONDS:-10}" || status=1
done
exit "$status"
