#!/usr/bin/env python3
"""Pillow's convert('1') (Floyd-Steinberg) of the picture bench_printer_raster
prints, for the side-by-side figures. With WIDTH HEIGHT [RUNS]: prints the
mean seconds of one conversion. With --serve WIDTH: reads one height a line
from standard input and answers each with the seconds of one conversion of
that picture (made once per height), so the benchmark can time each of its
repetitions beside its own. Exits with status 2 when Pillow is not
installed."""
import sys
import time

try:
    from PIL import Image
except ImportError:
    sys.exit(2)


def picture(width, height):
    # The same picture as the benchmark: a diagonal grey ramp in RGB.
    row = bytearray()
    data = bytearray()
    for y in range(height):
        row = bytearray()
        for x in range(width):
            v = (x * 255 // width + y) % 256
            row += bytes((v, v, v))
        data += row
    return Image.frombytes("RGB", (width, height), bytes(data))


def serve(width):
    pictures = {}
    for line in sys.stdin:
        height = int(line)
        if height not in pictures:
            pictures[height] = picture(width, height)
        start = time.perf_counter()
        pictures[height].convert("1")
        print(time.perf_counter() - start, flush=True)


def main():
    if sys.argv[1] == "--serve":
        serve(int(sys.argv[2]))
        return
    width, height = int(sys.argv[1]), int(sys.argv[2])
    image = picture(width, height)
    runs = max(1, int(sys.argv[3]) if len(sys.argv) > 3 else 5)
    start = time.perf_counter()
    for _ in range(runs):
        image.convert("1")
    print((time.perf_counter() - start) / runs)


if __name__ == "__main__":
    main()
