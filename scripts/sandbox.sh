#!/usr/bin/env bash
# Builds the native lane if needed and starts the sandbox on the sample level with a local
# player. Options are passed on to quorbex-sandbox (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/native/build.ninja ]; then cmake --preset native >/dev/null; fi
cmake --build --preset native --target quorbex-sandbox >/dev/null
exec build/native/quorbex-sandbox "$@"
