#!/bin/sh
# A missing picture ends the game with one clear line naming the file.
game="$1"; assets="$2"
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
cp -r "$assets/." "$dir/"
rm "$dir/svg/bgMenu_0.svg"
printf 'step 5\nscreenshot %s/x.png\n' "$dir" | "$game" --headless --assets "$dir" --script - >/dev/null 2>"$dir/err"
status=$?
cat "$dir/err"
[ "$status" -eq 1 ] && [ "$(wc -l < "$dir/err")" -eq 1 ] && grep -q "^dravenka: missing picture: .*/svg/bgMenu_0.svg$" "$dir/err"
