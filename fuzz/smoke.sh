#!/usr/bin/env bash
# The short fuzz run for CI: every target for TVX_FUZZ_SMOKE_SECONDS
# (default 10) seconds, from the seed corpora.
set -euo pipefail
exec "$(dirname "$0")/run.sh" "${TVX_FUZZ_SMOKE_SECONDS:-10}"
