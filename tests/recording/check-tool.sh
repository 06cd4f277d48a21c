#!/bin/sh
# torvexa-recording on the committed sample, on a copy cut inside a chunk and on a file that
# is not a recording: what it says and its exit status; and both compacted, which must read
# as the same recording (for the cut one, what was whole of it); and what info counts as
# missing in recordings made with chosen frame numbers.
# Usage: check-tool.sh TOOL SAMPLE WORK MAKE-RECORDING
set -u
tool=$1 sample=$2 work=$3 make=$4
rm -rf "$work" && mkdir -p "$work"
fail=0
expect() {  # WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || { echo "FAIL $1:"; echo "expected: $2"; echo "actual:   $3"; fail=1; }
}
out=$("$tool" verify "$sample"); code=$?
expect "verify, exit" 0 "$code"
expect "verify" "$sample: 5 chunks, every checksum right, index and trailer right" "$out"
out=$("$tool" info "$sample"); code=$?
expect "info, exit" 0 "$code"
expect "info, depth" "depth: 1, 0 missing" "$(echo "$out" | grep '^depth:')"
expect "info, size" "size: 1733 bytes, 3.1 % of the 56592 bytes raw" "$(echo "$out" | grep '^size:')"
# The header's start time: 1766534400000000 microseconds after 1970 began.
expect "info, when" "recorded: 2025-12-24 00:00:00 UTC" "$(echo "$out" | grep '^recorded:')"
head -c 1000 "$sample" > "$work/cut.tvx"
out=$("$tool" verify "$work/cut.tvx"); code=$?
expect "verify cut, exit" 1 "$code"
expect "verify cut" "$work/cut.tvx: offset 585: the file ends inside a chunk of 430 bytes
2 whole chunks before it" "$out"
# The first two chunks read: a depth frame of 8 rows (48 + 640 x 8 x 2 bytes) and its mapping
# (640 x 8 x 8).
out=$("$tool" info "$work/cut.tvx"); code=$?
expect "info cut, exit" 1 "$code"
expect "info cut, size" "size: 585 bytes that read, of 1000, 1.1 % of the 51248 bytes raw" \
  "$(echo "$out" | grep '^size:')"
# Frames missing are those between two recorded ones: a recording that starts at frame 100
# misses none before it; a hole of one frame, or of three, is that many.
for case in "100 101 102 103|depth: 4, 0 missing" "100 101 103 104|depth: 4, 1 missing" \
  "7 11 12|depth: 3, 3 missing" "5|depth: 1, 0 missing"; do
  numbers=${case%%|*} expected=${case#*|}
  # Unquoted: one argument a frame number.
  "$make" "$work/numbered.tvx" $numbers
  out=$("$tool" info "$work/numbered.tvx"); code=$?
  expect "info, frames $numbers, exit" 0 "$code"
  expect "info, frames $numbers" "$expected" "$(echo "$out" | grep '^depth:')"
done
# When it was made: the header's start time in UTC, worked out by hand (days since 1970, then
# the calendar); or that the header holds none.
for case in "0|recorded: unknown (the header holds no start time)" \
  "1000000|recorded: 1970-01-01 00:00:01 UTC" \
  "951782400000000|recorded: 2000-02-29 00:00:00 UTC" \
  "951868799999999|recorded: 2000-02-29 23:59:59 UTC" \
  "1709251199000000|recorded: 2024-02-29 23:59:59 UTC" \
  "4102444800000000|recorded: 2100-01-01 00:00:00 UTC"; do
  start=${case%%|*} expected=${case#*|}
  "$make" --start "$start" "$work/dated.tvx" 1 2
  expect "info, start $start" "$expected" "$("$tool" info "$work/dated.tvx" | grep '^recorded:')"
done
out=$("$tool" info "$work" 2>&1); code=$?
expect "info on a folder, exit" 2 "$code"
expect "info on a folder" "$work: cannot be opened" "$out"
"$tool" compact "$sample" "$work/compact.tvx" > "$work/compact.out" 2> "$work/compact.err"; code=$?
expect "compact, exit" 0 "$code"
# The input's size as the file system has it, and the progress up to the whole of it.
expect "compact, sizes" "$work/compact.tvx: 5 chunks, $(wc -c < "$work/compact.tvx" | tr -d ' ') bytes ($sample: $(wc -c < "$sample" | tr -d ' '))" \
  "$(cat "$work/compact.out")"
expect "compact, progress" "$sample: 100 % read (1733 bytes of 1733 bytes), $(wc -c < "$work/compact.tvx" | tr -d ' ') bytes written" \
  "$(tail -1 "$work/compact.err")"
# An output that exists is kept, unless --force is given.
cp "$work/compact.tvx" "$work/compact-before.tvx"
out=$("$tool" compact "$work/cut.tvx" "$work/compact.tvx" 2>&1); code=$?
expect "compact onto a file, exit" 2 "$code"
expect "compact onto a file" "$work/compact.tvx: exists; give another name, or --force to replace it" "$out"
expect "compact onto a file, kept" "" "$(cmp "$work/compact.tvx" "$work/compact-before.tvx" 2>&1)"
expect "compact, verify" "$work/compact.tvx: 5 chunks, every checksum right, index and trailer right" \
  "$("$tool" verify "$work/compact.tvx")"
expect "compact, same frames" "$("$tool" info "$sample" | grep -v '^size:')" \
  "$("$tool" info "$work/compact.tvx" | grep -v '^size:' | sed "s|$work/compact.tvx|$sample|")"
out=$("$tool" compact "$work/cut.tvx" "$work/compact-cut.tvx" 2> /dev/null); code=$?
expect "compact cut, exit" 1 "$code"
expect "compact cut, sizes" "$work/compact-cut.tvx: 2 chunks, $(wc -c < "$work/compact-cut.tvx" | tr -d ' ') bytes ($work/cut.tvx: 585 that read)" "$out"
expect "compact cut, verify" "$work/compact-cut.tvx: 2 chunks, every checksum right, index and trailer right" \
  "$("$tool" verify "$work/compact-cut.tvx")"
# Compacting a recording onto itself, by its name or through a link, would empty it before it
# is read: refused, and the file stays as it was.
cp "$sample" "$work/self.tvx" && ln -s self.tvx "$work/link.tvx"
for target in "$work/self.tvx" "$work/link.tvx"; do
  out=$("$tool" compact "$work/self.tvx" "$target" 2>&1); code=$?
  expect "compact onto itself ($target), exit" 2 "$code"
  expect "compact onto itself ($target)" "$target: is the recording being compacted" "$out"
done
expect "compact onto itself, unchanged" "" "$(cmp "$sample" "$work/self.tvx" 2>&1)"
# A disk that fills while compacting (a file size limit below the output's size, with the
# signal it raises ignored, so that the write fails): exit 2 with "writing failed", and an
# output that was there stays whole.
cp "$sample" "$work/kept.tvx"
# (The limit is on every file the tool writes, so its words come through a pipe.)
out=$(sh -c 'trap "" XFSZ; ulimit -f 1 && exec "$0" compact --force "$1" "$2"' "$tool" "$sample" \
  "$work/kept.tvx" 2>&1); code=$?
out=$(echo "$out" | grep -v ' % read ')
expect "compact to a full disk, exit" 2 "$code"
expect "compact to a full disk" "$work/kept.tvx: writing failed" "$out"
expect "compact to a full disk, output kept" "" "$(cmp "$sample" "$work/kept.tvx" 2>&1)"
expect "compact to a full disk, nothing left beside it" "" "$(ls "$work" | grep partial)"
printf 'not a recording at all, but long enough for a header of sixty-four bytes....' > "$work/text"
out=$("$tool" info "$work/text" 2>&1); code=$?
expect "not a recording, exit" 2 "$code"
expect "not a recording" "$work/text: offset 0: not a recording (no TVXREC header)" "$out"
out=$("$tool" nonsense 2>&1); code=$?
expect "usage, exit" 2 "$code"
[ "$fail" = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $fail
