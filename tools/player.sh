#!/usr/bin/env bash
# Installs what is missing, builds the player in release mode and runs it on the shipped samples:
# the project, then the scene, raytraced into TGA frames and drawn by "gl2". The player finds its
# start-up script, the "gl2" shader library and its default font in its own data folder
# (<build>/share/kestrin). What it writes lands in <build>/samples/: each run's console in
# <name>.log, the raytraced frames in frames/ (the last one also as raytraced.png) with the sound
# of that run in crate_game.wav, and, when the "gl2" run goes to a private Xvfb because no display
# is set, a screenshot in gl2_screen.png.
#
# Both samples end themselves when their game is over, however long that takes on a busy machine;
# a run still going after ZE_PLAYER_GUARD seconds (default 1200) is stopped as hung. Each run is
# checked for its ending ("Game over", exit code 0, one raytraced frame per frame played), and a
# summary closes the output. Exit code 1 when any run did not finish as it should. No run needs a
# sound card: the runs name their mixer ("none", or "file"), since a mixer that cannot open ends
# the run at start-up.
#
#   tools/player.sh [player options added to every run]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/deps.sh"
build="${ZE_BUILD:-$root/build}"
guard="${ZE_PLAYER_GUARD:-1200}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZE_TESTS=OFF
cmake --build "$build"
pictures="$build/samples"
frames="$pictures/frames"
rm -rf "$frames" "$pictures"/*.log "$pictures/raytraced.png" "$pictures/gl2_screen.png" \
    "$pictures/crate_game.wav"
mkdir -p "$frames"

summary=()
failures=0
# pass/fail <what>: one line of the summary.
pass() { summary+=("  ok      $1"); }
fail() {
    summary+=("  FAILED  $1")
    failures=$((failures + 1))
}

# run <name> <folder> <player arguments...>: the player from inside samples/<folder>, under the
# hang guard; its console is shown and kept in <build>/samples/<name>.log. Sets $status.
run() {
    local name="$1" folder="$2"
    shift 2
    status=0
    (cd "$root/samples/$folder" && timeout -k 30 "$guard" "$build/app/player" "$@") 2>&1 |
        tee "$pictures/$name.log" || status=$?
}

# ended <name> <what> <line>: whether the run ended by itself with exit code 0 and printed <line>.
ended() {
    local name="$1" what="$2" line="$3" log="$pictures/$1.log"
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        fail "$what: still running after ${guard}s, stopped as hung (log: $log)"
    elif [ "$status" -ne 0 ]; then
        fail "$what: exit code $status (log: $log)"
    elif ! grep -qF "$line" "$log"; then
        fail "$what: ended without \"$line\" (log: $log)"
    else
        return 0
    fi
    return 1
}

# The project finds the scene's files through the search path.
run hello hello hello.zgp -P -r none -m none -S ../scene "$@"
if ended hello "project samples/hello (renderer none)" "Ending the project after"; then
    pass "project samples/hello (renderer none): $(grep -oE 'Game over: [^.]*' "$pictures/hello.log" |
        head -n 1), $(grep -oE 'Ending the project after [0-9]+ frames' "$pictures/hello.log")"
fi

# The scene's sound goes to a WAV file through the "file" mixer: a thud at each landing.
run raytraced scene crate.zms -r none -m file -Mf "$pictures/crate_game.wav" -R "$frames" -Rw 320 -Rh 240 -Raa 2 "$@"
what="scene samples/scene raytraced (renderer none, mixer file)"
if ended raytraced "$what" "Game over"; then
    played="$(grep -oE 'Goodbye after [0-9]+ frames' "$pictures/raytraced.log" | grep -oE '[0-9]+' || true)"
    written="$(find "$frames" -name 'out_*.tga' | wc -l)"
    if [ -z "$played" ] || [ "$written" -ne "$played" ]; then
        fail "$what: ${played:-?} frames played, $written written to $frames"
    else
        # The last frame, drawn after the last crate landed, as PNG.
        "$root/tools/picture_to_png.py" "$(ls "$frames"/out_*.tga | tail -n 1)" "$pictures/raytraced.png"
        seconds="$(python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); print("%.2f" % (w.getnframes() / w.getframerate()))' \
            "$pictures/crate_game.wav" 2>/dev/null || echo "?")"
        pass "$what: $(grep -oE 'Game over: [^.]*' "$pictures/raytraced.log"), $played frames"
        summary+=("          frames: $frames/out_*.tga ($written), the last one: $pictures/raytraced.png")
        summary+=("          sound:  $pictures/crate_game.wav ($seconds s)")
    fi
fi

what="scene samples/scene on gl2"
if [ -n "${DISPLAY:-}" ]; then
    run gl2 scene crate.zms -r gl2 -m none "$@"
    ended gl2 "$what (display $DISPLAY)" "Game over" && pass "$what (display $DISPLAY): $(grep -oE 'Game over: [^.]*' "$pictures/gl2.log")"
else
    # No display: a private Xvfb whose screen is also a file (XWD), read while the scene runs. The
    # player's 1280x720 window stands at (32, 32).
    screen="$(mktemp -d)"
    xvfb_pid=""
    cleanup() {
        [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
        rm -rf "$screen"
    }
    trap cleanup EXIT
    # Xvfb writes its display number to fd 3 once it takes clients.
    Xvfb -displayfd 3 -screen 0 1344x784x24 -fbdir "$screen" -nolisten tcp -noreset 3>"$screen/display" &
    xvfb_pid=$!
    for _ in $(seq 1200); do
        [ -s "$screen/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$screen/display" ]; then
        fail "$what: the private Xvfb did not start"
    else
        number="$(cat "$screen/display")"
        cp "$screen/Xvfb_screen0" "$screen/blank"
        (DISPLAY=":$number" run gl2 scene crate.zms -r gl2 -m none "$@" && echo "$status" >"$screen/status") &
        runner_pid=$!
        # The window shows once the renderer has compiled its shaders, which takes a while on a
        # software GL: the last screen that differs from the blank one before the player ends is
        # kept. While the player shuts down its window turns black: a screen whose bottom rows (the
        # window's lower part) are all black is not kept.
        while kill -0 "$runner_pid" 2>/dev/null; do
            sleep 0.5
            # One copy is judged and kept: the screen may change while it is read.
            cp "$screen/Xvfb_screen0" "$screen/copy"
            cmp -s "$screen/blank" "$screen/copy" && continue
            [ -n "$(tail -c 1000000 "$screen/copy" | tr -d '\000' | head -c 1)" ] || continue
            mv "$screen/copy" "$screen/shown"
        done
        wait "$runner_pid" || true
        status="$(cat "$screen/status" 2>/dev/null || echo 1)"
        if ended gl2 "$what (private Xvfb)" "Game over"; then
            if [ -e "$screen/shown" ]; then
                "$root/tools/picture_to_png.py" "$screen/shown" "$pictures/gl2_screen.png" --crop 1280x720+32+32
                pass "$what (private Xvfb): $(grep -oE 'Game over: [^.]*' "$pictures/gl2.log")"
                summary+=("          screenshot: $pictures/gl2_screen.png")
            else
                fail "$what (private Xvfb): the window never showed on the screen"
            fi
        fi
    fi
fi

echo
echo "Summary (consoles in $pictures/<run>.log):"
printf '%s\n' "${summary[@]}"
if [ "$failures" -ne 0 ]; then
    echo "$failures run(s) did not finish as they should."
    exit 1
fi
echo "Every run finished by itself."
