#!/usr/bin/env bash
# Installs what is missing, builds, creates an empty setting.dat in the
# working directory when there is none, and starts the program there.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" -DQUENVARO_TESTS=OFF -DQUENVARO_BENCH=OFF
if [ ! -e setting.dat ]; then
  "$here/build/tools/quenvaro-newdb" setting.dat
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$here/build/app/quenvaro"
fi
exec "$here/build/app/quenvaro"
