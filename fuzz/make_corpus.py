#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

The seeds are the edge cases the fuzzer should start from: reported depth sizes around a
whole frame and of either sign, coordinates on and just past the image's edges and at the
int32 limits, runs of consecutive positions on either side of the pixel itself, and skeleton
values that are NaN, infinite, denormal, at FLT_EPSILON or beyond the int32 range. Run it
again after changing an input format; it replaces the folders' contents.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
INT_MIN, INT_MAX = -2**31, 2**31 - 1


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def depth_seeds():
    # Words with and without a reading (high byte 0), player bits, the extremes.
    words = struct.pack("<16H", 0x0000, 0x0007, 0x00FF, 0x0100, 0x0101, 0x7FF8, 0x8000, 0xFFFF,
                        0x1234, 0x0F0F, 0xF0F0, 0x00F1, 0xFF00, 0x0001, 0x4006, 0x2003)
    for name, size, frame in [
            ("size-minus-1", -1, words),
            ("size-0", 0, words[:8]),
            ("size-1", 1, words[:4]),          # one byte: a word copied in part
            ("size-7-of-3", 7, words[:3]),     # reported beyond the bytes present
            ("size-100-of-32", 100, words * 2),
            ("size-30-of-32", 30, words),      # fewer reported than present
            ("size-614399", 614399, words),
            ("size-614400", 614400, words),
            ("size-614401", 614401, words),
            ("size-int-min", INT_MIN, words[:6]),
            ("size-int-max", INT_MAX, words[:6]),
    ]:
        write("fuzz_depth_frame", name, struct.pack("<i", size) + frame)


def color_input(flags, colors, depths, coordinates, count=0):
    header = struct.pack("<BHH", flags, len(colors), len(depths))
    header += struct.pack("<I", count)[:3]
    return header + colors + depths + coordinates


def color_seeds():
    colors = struct.pack("<8I", 0x00000000, 0x00FFFFFF, 0xFF123456, 0x80808080, 0x01020304,
                         0xFFFFFFFF, 0x7F000001, 0x00ABCDEF)
    depths = struct.pack("<8H", 0x0000, 0x0001, 0x0007, 0x0008, 0xFFFF, 0x1238, 0x0102, 0x8004)
    raw, offsets, runs, jitter = 0, 1, 2, 3

    def pairs(*xy):
        return struct.pack("<%di" % len(xy), *xy)

    def offset(dx, dy, run):
        return struct.pack("<bbB", dx, dy, run)

    def run(x, y, length, step):
        return struct.pack("<iiBb", x, y, length, step)

    # Raw coordinates on, and just past, every edge and at the int32 limits.
    write("fuzz_color_frame", "raw-edges",
          color_input(raw, colors, depths,
                      pairs(0, 0, 639, 479, 640, 480, -1, -1, 639, 0, 0, 479, 640, 0, 0, 480,
                            INT_MIN, INT_MAX, INT_MAX, INT_MIN, -1, 0, 0, -1, 320, 240)))
    # Raw coordinates all out of range: every pixel keeps position 0.
    write("fuzz_color_frame", "raw-never-in-range",
          color_input(raw, colors, depths, pairs(640, 480, -1, 5, INT_MIN, INT_MIN)))
    # Every pixel at its own position (the vector loads from this frame's colours).
    write("fuzz_color_frame", "offsets-identity",
          color_input(offsets, colors, depths, offset(0, 0, 255)))
    # One pixel ahead (the previous frame's colours), one behind, one row up and down.
    write("fuzz_color_frame", "offsets-neighbours",
          color_input(offsets, colors, depths,
                      offset(1, 0, 200) + offset(-1, 0, 100) + offset(0, -1, 255) +
                      offset(0, 1, 255) + offset(0, 0, 3) + offset(7, 0, 9) + offset(-8, 0, 17)))
    # Runs too short for a vector group, and wide offsets that leave the image.
    write("fuzz_color_frame", "offsets-short-runs",
          color_input(offsets, colors, depths,
                      offset(0, 0, 0) + offset(3, 0, 1) + offset(-128, 127, 2) +
                      offset(127, -128, 4) + offset(1, 1, 6)))
    # Absolute runs: up to the last pixel, from the first, repeated, across a row's end, in
    # reverse, and wrapping through the int32 limits.
    write("fuzz_color_frame", "runs-edges",
          color_input(runs, colors, depths,
                      run(632, 479, 7, 1) + run(0, 0, 255, 1) + run(600, 400, 15, 0) +
                      run(636, 10, 7, 1) + run(639, 479, 7, -1) + run(INT_MAX - 3, 0, 7, 1) +
                      run(-4, 200, 7, 1) + run(5, 479, 31, 3)))
    # Consecutive positions just ahead of and just behind the pixels.
    write("fuzz_color_frame", "runs-near-pixel",
          color_input(runs, colors, depths,
                      run(8, 0, 7, 1) + run(9, 0, 7, 1) + run(23, 0, 7, 1) + run(24, 0, 7, 1) +
                      run(25, 0, 7, 1)))
    # Depth edges and scattered holes: a pixel's own position moved by -4..3 columns and
    # -1..2 rows, or outside the image (a byte with its top three bits set).
    write("fuzz_color_frame", "jitter-rows-and-holes",
          color_input(jitter, colors, depths, bytes([0x0C, 0x0B, 0x0D, 0x04, 0x14, 0x0C, 0xE0,
                                                     0x0C, 0x0D, 0xE1, 0xE2, 0x0B, 0x0C, 0x15,
                                                     0xE3, 0x0C, 0x0E, 0x0C, 0x0A, 0x0C, 0x0C])))
    write("fuzz_color_frame", "jitter-along-rows",
          color_input(jitter, colors, depths, bytes([0x0C, 0x0B, 0x0D, 0x0C, 0x0C, 0x0D, 0x0B])))
    write("fuzz_color_frame", "holes-in-runs",
          color_input(jitter, colors, depths, bytes([0x0C] * 13 + [0xE0, 0x0C, 0xE1] + [0x0B] * 9)))
    # Shorter counts (the tails after the vector loops) and misaligned colour words.
    for count, flags in [(0, 16), (1, 16 | 4), (13, 16 | 8), (307199, 16 | 12 | offsets)]:
        write("fuzz_color_frame", "count-%d" % count,
              color_input(flags, colors, depths, offset(0, 0, 255) + offset(1, 0, 5), count))
    write("fuzz_color_frame", "misaligned-3",
          color_input(12 | offsets, colors, depths, offset(0, 0, 100) + offset(2, 0, 100)))
    # Without segments: the fixed patterns, every pixel at its own position.
    write("fuzz_color_frame", "empty", color_input(offsets, b"", b"", b""))


FRAME_HEADER = struct.Struct("<qII4f4f")
RECORD_HEAD = struct.Struct("<iI2I")


def skeleton_frame(position, joint, state, tracking_id, joint_state):
    """A frame whose six slots all hold the same record; position and joint(i) give points."""
    record = RECORD_HEAD.pack(state, tracking_id, 0, 0)
    record += struct.pack("<4f", *position)
    for i in range(20):
        record += struct.pack("<4f", *joint(i))
    record += struct.pack("<20i", *[joint_state(i) for i in range(20)])
    record += struct.pack("<I", 0)
    assert len(record) == 436
    frame = FRAME_HEADER.pack(1, 2, 0, 0.0, 1.0, 0.0, -1.0, 0.0, -1.0, 0.0, 0.0) + record * 6
    assert len(frame) == 2664
    return frame


def projection_seeds():
    nan, inf = float("nan"), float("inf")
    eps = 1.1920929e-07                   # FLT_EPSILON
    above_eps = 1.1920930e-07             # the next float up
    denormal = 1e-40
    values = [0.0, -0.0, 1.0, -1.0, 0.5, 2.0, nan, inf, -inf, eps, above_eps, denormal,
              -denormal, 1e30, -1e30, 3.4e38, 2147483.75, 2147484.0, 8.191, 65.535, 1e-5, 7.5]

    def spread(i):
        return (values[i % len(values)], values[(i * 7 + 3) % len(values)],
                values[(i * 5 + 1) % len(values)], 1.0)

    write("fuzz_projection", "typical",
          skeleton_frame((0.1, 0.2, 2.0, 1.0), lambda i: (0.05 * i - 0.5, 0.3 - 0.04 * i, 1.5 +
                                                          0.1 * i, 1.0), 2, 7, lambda i: 2))
    write("fuzz_projection", "mixed-nan-inf",
          skeleton_frame((nan, inf, 1.0, 1.0), spread, -1, 0xFFFFFFFF, lambda i: i - 10))
    # z at and around FLT_EPSILON, with x and y that overflow the grid.
    write("fuzz_projection", "z-at-epsilon",
          skeleton_frame((1.0, 1.0, eps, 1.0),
                         lambda i: ((-1) ** i * 3.4e38, 1e30, [eps, above_eps, denormal, -0.0,
                                                                nan, -inf][i % 6], 0.0),
                         INT_MIN, 0x80000000, lambda i: INT_MAX))
    # Depths whose millimetres reach and pass the int32 range and the 13 bits of a word.
    write("fuzz_projection", "deep",
          skeleton_frame((0.0, 0.0, 8.191, 1.0),
                         lambda i: (0.0, 0.0, [8.192, 65.535, 65.536, 2147483.75, 2147484.0,
                                                1e30, inf, 3.4e38][i % 8], 1.0),
                         1, 16777217, lambda i: 0))
    write("fuzz_projection", "all-zero", bytes(2664))
    # Short inputs, repeated to a whole frame: every float NaN, infinite or denormal.
    write("fuzz_projection", "repeat-nan", struct.pack("<f", nan))
    write("fuzz_projection", "repeat-inf-denormal", struct.pack("<3f", inf, denormal, -inf))
    write("fuzz_projection", "repeat-ones", struct.pack("<4f", 1.0, -1.0, 2.0, 1.0) + b"\x01")


if __name__ == "__main__":
    shutil.rmtree(os.path.join(HERE, "corpus"), ignore_errors=True)
    depth_seeds()
    color_seeds()
    projection_seeds()
