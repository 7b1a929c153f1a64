#!/usr/bin/env bash
# Black-box row: the sample scene (without its game script) drawn by "egl2" and by "gl2", each on a private Xvfb whose screen
# is also a file (XWD). Each run exits 0 and shows a picture; the egl2 picture is not flat and
# shows the crate where the gl2 picture shows it (tests/player/crate_region.py).
# Every wait is for a state (the server's display, the script's line, a screen that shows the
# window) with a deadline that only a hang reaches, so a busy machine makes the test slower, never
# wrong.
#   sample_screens_test.sh <player> <samples folder> <tools folder>
set -euo pipefail
player="$1"
samples="$2"
tools="$3"
work="$(mktemp -d)"
xvfb_pid=""
player_pid=""
deadline_seconds=240
cleanup() {
    if [ -n "$player_pid" ]; then
        kill "$player_pid" 2>/dev/null || true
        wait "$player_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# await <what> <command...>: polls the command until it succeeds; fails after the deadline.
await() {
    local what="$1"
    shift
    local start=$SECONDS
    until "$@"; do
        if [ $((SECONDS - start)) -ge "$deadline_seconds" ]; then
            echo "no $what within $deadline_seconds s"
            return 1
        fi
        sleep 0.1
    done
}

player_alive_or_line() {
    grep -qxF "$2" "$1" || ! kill -0 "$player_pid" 2>/dev/null
}

# A read of the screen that differs from the blank one: the window shows.
screen_shown() {
    cp "$1/Xvfb_screen0" "$1/read"
    ! cmp -s "$1/blank" "$1/read"
}

# shot <renderer>: the screen once the crate rests, as $work/<renderer>.xwd. (Sparks may still
# move elsewhere on the screen; the crate's place is what the pictures compare.)
shot() {
    local renderer="$1" screen="$work/$1"
    mkdir -p "$screen"
    # Xvfb writes its display number to fd 3 once it takes clients.
    Xvfb -displayfd 3 -screen 0 1344x784x24 -fbdir "$screen" -nolisten tcp -noreset 3>"$screen/display" \
        2>/dev/null &
    xvfb_pid=$!
    await "display from Xvfb" test -s "$screen/display"
    cp "$screen/Xvfb_screen0" "$screen/blank"
    : >"$screen/log"
    (cd "$samples/scene" &&
        exec env DISPLAY=":$(cat "$screen/display")" SDL_VIDEODRIVER=x11 "$player" crate.zms -r "$renderer" -m none \
            >"$screen/log" 2>&1) &
    player_pid=$!
    await "rest of the crate" player_alive_or_line "$screen/log" "[S] The crate rests."
    local status=0
    if kill -0 "$player_pid" 2>/dev/null; then
        await "window on the screen" screen_shown "$screen"
        cp "$screen/read" "$work/$renderer.xwd"
        # SIGTERM ends the run as Escape does: exit 0.
        kill -TERM "$player_pid"
    fi
    wait "$player_pid" || status=$?
    player_pid=""
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    if [ "$status" -ne 0 ] || [ ! -e "$work/$renderer.xwd" ]; then
        echo "'$renderer' exited with $status before showing the resting crate:"
        tail -n 20 "$screen/log"
        exit 1
    fi
}

# The sample scene without its game: one crate falls and rests, so both screens show the same
# still picture. Each frame steps 20 ms, so the crate rests after the same frames on any machine.
cp -r "$samples/scene" "$work/scene"
cat >"$work/scene/crate_scene.nut" <<'SCRIPT'
class CrateScene { greeting = ""; frames = 0;
  function OnSetup(scene) { EngineSetFixedDeltaFrame(g_engine, 0.02); }
  function OnUpdate(scene) { if (++frames == 200) print("The crate rests."); } }
SCRIPT
samples="$work"
shot gl2
shot egl2
python3 "$(dirname "$0")/crate_region.py" "$tools" "$work/gl2.xwd" "$work/egl2.xwd"
