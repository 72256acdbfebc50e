#!/usr/bin/env bash
# The README checker passes the README and catches each kind of name that does not exist:
# one case a row, the page's line => the complaint expected.
#   scripts/tests/check_readme_test.sh
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# The README itself with a command that is gone, as a user would find it.
cp "$top/README.md" "$work/README.md"
printf '\n    build/release/bin/simhost --scenario my-start.txt --no-such-option 5\n' >>"$work/README.md"
if out=$(bash "$top/scripts/check-readme" "$work/README.md" 2>&1); then
  echo "FAIL: a README naming a gone option passed"
  failed=1
elif [[ $out != *"simhost has no option --no-such-option"* || $out != *"1 problem(s)"* ]]; then
  echo "FAIL: a README naming a gone option gave: $out"
  failed=1
fi

# A picture script that makes only the clock, for the picture cases.
printf '#!/bin/sh\n# scripts/render-display timepiece docs/clock.png "press 85"\n[ "$1" = --list ] && echo "clock docs/clock.png"\n' \
  >"$work/pictures"
chmod +x "$work/pictures"
echo '![The clock](docs/clock.png) from `scripts/render-display timepiece docs/clock.png "press 85"`' >"$work/good.md"
if ! out=$(bash "$top/scripts/check-readme" "$work/good.md" "$work/pictures" 2>&1); then
  echo "FAIL: a page naming only what exists was refused: $out"
  failed=1
fi

cases=(
  '    scripts/no-such-script --now => no executable script scripts/no-such-script'
  '    build/release/bin/nosuchprogram -ip 127.0.0.1 => no target declares '"'"'nosuchprogram'"'"
  '    ls /tmp && frobnicate-the-cockpit now => unknown command '"'"'frobnicate-the-cockpit'"'"
  'Run `hubkeeper -nosuchflag` here. => hubkeeper has no option -nosuchflag'
  'With `--no-such-flag N` it flies. => no program has option --no-such-flag'
  'Run `scripts/render-display mapscope /tmp/x.png "sim:fly away"`. => simhost'"'"'s control socket has no command fly'
  'Run `scripts/render-display mapscope /tmp/x.png "shake 5"`. => a display'"'"'s control has no command shake'
  'Run `scripts/render-display mapscope /tmp/x.png "run:nosuchtool -x"`. => no target declares '"'"'nosuchtool'"'"
  '    echo "mcp 0 spin heading 5" | nc -U -q1 cockpit/GoFlight/panels.sock => the panels'"'"' control has no word spin'
  'Other commands: `efis N wobble STEPS`. => the panels'"'"' control has no word wobble'
  'With `QEL_NO_SUCH_VARIABLE=1` in the environment. => nothing reads QEL_NO_SUCH_VARIABLE'
  'Its file takes `nosuchkeyword 5`. => no code knows '"'"'nosuchkeyword'"'"
  'Its file takes `speedrat`. => no code knows '"'"'speedrat'"'"
  'Change "winz" to move it. => no code knows '"'"'winz'"'"
  'With `QEL_GFDEV_PANEL=1` set. => nothing reads QEL_GFDEV_PANEL'
  'See `b745-cruise.txt`. => no file b745-cruise.txt'
  'A script types `kee 37 down`. => no code knows '"'"'kee'"'"
  'See `tools/simhost/scenarios/nowhere.txt`. => no such path: tools/simhost/scenarios/nowhere.txt'
  'It reads "NoSuchFileAnywhere.cfg". => no code names the file "NoSuchFileAnywhere.cfg"'
  '![Gone](docs/no-such-picture.png) => no picture docs/no-such-picture.png'
  '![The flight display](docs/pfd.png) => no recipe for docs/pfd.png'
  'From `scripts/render-display timepiece docs/clock.png "press 86"`. => the recipe the README shows is not the picture script'"'"'s'
)
for row in "${cases[@]}"; do
  line=${row%% => *}
  want=${row#* => }
  echo "$line" >"$work/bad.md"
  if out=$(bash "$top/scripts/check-readme" "$work/bad.md" "$work/pictures" 2>&1); then
    echo "FAIL: '$line' passed"
    failed=1
  elif [[ $out != *"$want"* ]]; then
    echo "FAIL: '$line' gave: $out (wanted: $want)"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "The README checker passes what exists and catches $((${#cases[@]} + 1)) kinds of what does not"
exit $failed
