#!/bin/sh
# The real window under Xvfb: a close request from outside (what the title bar's ✕ sends) ends
# the program by itself, cleanly, with nobody signed in holding the close.
# usage: desktop_close.sh MERROWIND_BINARY
set -eu
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb.sh"
start_xvfb 1100 1280x800x24

cat >"$work/session.sh" <<INNER
#!/bin/sh
set -eu
export WEBKIT_DISABLE_COMPOSITING_MODE=1
# The exit status is written once the program has ended, so the wait below can see it end.
(
  "$bin" --data-dir "$work/data" >"$work/out" 2>"$work/err" &
  echo \$! >>"$work/pids"
  code=0
  wait \$! || code=\$?
  # After a failure the folder may already be gone.
  { echo \$code >"$work/status"; } 2>/dev/null || true
) &
for _ in \$(seq 1 300); do grep -q "Merrowind UI ready" "$work/out" && break; sleep 0.1; done
grep -q "Merrowind UI ready" "$work/out" || { echo "the window never reported ready"; cat "$work/err"; exit 1; }

/usr/bin/python3 "$here/send_close.py" "Merrowind — made by the Merrowind team" 10 || { echo "no close request could be sent"; exit 1; }
for _ in \$(seq 1 150); do [ -s "$work/status" ] && break; sleep 0.1; done
[ -s "$work/status" ] || { echo "the program was still running 15 s after the close request"; cat "$work/err"; exit 1; }
status=\$(cat "$work/status")
[ "\$status" = 0 ] || { echo "the program ended with status \$status after the close request"; cat "$work/err"; exit 1; }
INNER
chmod +x "$work/session.sh"
dbus-run-session -- "$work/session.sh"
echo "desktop: the close request ended the program with status 0"
