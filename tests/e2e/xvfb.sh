# Sourced by the desktop tests: a scratch folder removed on exit (with every process listed in
# $work/pids), and our own X display, so nothing of the person's desktop is touched.
# usage: . xvfb.sh; start_xvfb DISPLAY_BASE SCREEN_SIZE   (e.g. start_xvfb 100 1440x900x24)
work=$(mktemp -d)
trap 'kill $(cat "$work/pids" 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT

start_xvfb() {
  display=":$(( (($$ % 500)) + $1 ))"
  Xvfb "$display" -screen 0 "$2" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  echo $! >>"$work/pids"
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  export DISPLAY="$display"
}
