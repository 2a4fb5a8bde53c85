#!/bin/sh
# Under Xvfb: WebKitGTK plays an embedded MP3 from the asset table, served through a custom
# scheme as the window serves it, and GStreamer's pipeline reaches PLAYING.
#   copy    the page reads the file and plays an in-memory copy — what the window does
#   direct  the element's source is the scheme path; this WebKitGTK refuses it
#           ("NotSupportedError"), which is why the window plays copies
# usage: desktop_mp3.sh WEBKIT_MP3_PROBE ASSETS_BIN [direct|copy]
set -eu
probe=$1
blob=$2
. "$(dirname "$0")/xvfb.sh"
start_xvfb 600 800x600x24
export WEBKIT_DISABLE_COMPOSITING_MODE=1 GST_DEBUG=GST_STATES:4 GST_DEBUG_NO_COLOR=1
# A test machine has no sound card: ALSA's null device takes the sound (no sound server, so
# GStreamer's automatic sink falls through to ALSA).
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$work/asound.conf"
export ALSA_CONFIG_PATH="$work/asound.conf" PULSE_SERVER=unix:/nonexistent
mode=${3:-direct}
out=$(dbus-run-session -- "$probe" "$blob" dev-pictures/isolation/audio_S.mp3 "$mode" 2>"$work/gst.log") || {
  echo "the embedded MP3 did not play: $(printf '%s\n' "$out" | tail -1)"; grep -i "error\|warn" "$work/gst.log" | tail -20; exit 1; }
out=$(printf '%s\n' "$out" | tail -1)
[ "$out" = playing ] || { echo "the embedded MP3 did not play: $out"; exit 1; }
echo "page: $out"
grep -q "completed state change to PLAYING" "$work/gst.log" || { echo "GStreamer never reached PLAYING"; exit 1; }
echo "GStreamer: $(grep -c 'completed state change to PLAYING' "$work/gst.log") element(s) reached PLAYING"
