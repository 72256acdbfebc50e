#!/bin/sh
# Runs a command on a virtual X server of its own:  with-xvfb.sh <command> [args...]
# The server picks a free display itself (-displayfd) and says so once it takes
# connections, so tests started side by side never race for one display number, as they
# can with xvfb-run -a.
set -eu
dir=$(mktemp -d)
pid=
finish() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap finish EXIT
mkfifo "$dir/ready"
# -noreset: without it the server resets when its last client leaves, and a test that opens
# the display again in that moment is refused ("x11 not available").
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$dir/ready" >"$dir/log" 2>&1 &
pid=$!
number=
read -r number <"$dir/ready" || true  # end of file: the server did not start
if [ -z "$number" ]; then
  echo "with-xvfb: Xvfb did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi
set +e
DISPLAY=":$number" "$@"
status=$?
set -e
exit $status
