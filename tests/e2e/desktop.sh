#!/bin/sh
# The real window under Xvfb: it loads the start document and the UI reports ready; a second
# start hands over to the first and leaves no second process. Keeps a screenshot.
# usage: desktop.sh MERROWIND_BINARY ARTIFACT_DIR
set -eu
bin=$1
artifacts=$2
mkdir -p "$artifacts"
. "$(dirname "$0")/xvfb.sh"
start_xvfb 100 1440x900x24

cat >"$work/session.sh" <<INNER
#!/bin/sh
set -eu
export WEBKIT_DISABLE_COMPOSITING_MODE=1
"$bin" --data-dir "$work/data" >"$work/first.out" 2>"$work/first.err" &
first=\$!
echo \$first >>"$work/pids"
for _ in \$(seq 1 300); do grep -q "Merrowind UI ready" "$work/first.out" && break; sleep 0.1; done
grep -q "Merrowind UI ready" "$work/first.out" || { echo "the window never reported ready"; cat "$work/first.err"; exit 1; }
sleep 0.5
import -window root "$artifacts/desktop-start.png"

# A second start hands over and ends by itself without a window.
timeout 20 "$bin" --data-dir "$work/data" >"$work/second.out" 2>&1 || { echo "the second start did not end cleanly"; cat "$work/second.out"; exit 1; }
for _ in \$(seq 1 200); do grep -q "main window raised" "$work/first.err" && break; sleep 0.1; done
grep -q "main window raised" "$work/first.err" || { echo "the running window was not raised"; cat "$work/first.err"; exit 1; }
kill -0 \$first || { echo "the first window went away"; exit 1; }
kill \$first
INNER
chmod +x "$work/session.sh"
dbus-run-session -- "$work/session.sh"
echo "desktop: ready, single instance ok; screenshot in $artifacts/desktop-start.png"
