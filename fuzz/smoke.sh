#!/usr/bin/env bash
# The short fuzz run for CI: every target for TVX_FUZZ_SMOKE_SECONDS
# (default 10) seconds, from the seed corpora. The differential target
# reports crashes and sanitizer findings only, until the native engine
# agrees with the libxml2 engine.
set -euo pipefail
export TVX_FUZZ_DIFFERENCES=${TVX_FUZZ_DIFFERENCES:-ignore}
exec "$(dirname "$0")/run.sh" "${TVX_FUZZ_SMOKE_SECONDS:-10}"
