#!/bin/sh
# Time from process start to "UI ready" in serve mode (headless Chromium opens the page), and the
# peak memory of the idle desktop window under Xvfb. Prints figures; asserts nothing.
# usage: bench/startup.sh path/to/merrowind
set -eu
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
node "$here/startup.mjs" "$bin"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
display=":$(( ($$ % 500) + 600 ))"
Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=$display dbus-run-session -- sh -c "
  '$bin' --data-dir '$work/data' >'$work/out' 2>/dev/null &
  pid=\$!
  for _ in \$(seq 1 300); do grep -q 'UI ready' '$work/out' && break; sleep 0.1; done
  sleep 3
  host=\$(grep VmHWM /proc/\$pid/status | awk '{print \$2}')
  total=\$host
  for child in \$(pgrep -P \$pid); do
    kb=\$(grep VmHWM /proc/\$child/status | awk '{print \$2}')
    total=\$((total + kb))
  done
  echo \"idle desktop window: peak resident memory \$((host / 1024)) MiB in the host process, \$((total / 1024)) MiB with its web processes\"
  kill \$pid
"
kill $xvfb
