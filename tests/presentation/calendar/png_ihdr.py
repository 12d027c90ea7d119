#!/usr/bin/env python3
"""Prints the width and height of a PNG's IHDR chunk after checking its length and CRC.

Usage: png_ihdr.py FILE   -> "1920 1440" on stdout, exit 0; a message and exit 1 otherwise.
"""
import struct
import sys
import zlib


def main(path):
    with open(path, "rb") as f:
        data = f.read(8 + 8 + 13 + 4)
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return "not a PNG signature"
    length, kind = struct.unpack(">I4s", data[8:16])
    if kind != b"IHDR" or length != 13:
        return "first chunk is not a 13-byte IHDR"
    body = data[16:29]
    (crc,) = struct.unpack(">I", data[29:33])
    if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
        return "IHDR CRC mismatch"
    width, height = struct.unpack(">II", body[:8])
    print(width, height)
    return None


if __name__ == "__main__":
    error = main(sys.argv[1])
    if error:
        print(error, file=sys.stderr)
        sys.exit(1)
