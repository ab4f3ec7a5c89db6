#!/usr/bin/env python3
"""Writes a file into a printer's flash over UDP and reads it back:

    update_flash.py HOST ADDRESS FILE [--port PORT]
"""

import argparse
import sys

import morvane


def main():
    parser = argparse.ArgumentParser(description="Write a file into the flash and verify it.")
    parser.add_argument("host")
    parser.add_argument("address", type=lambda text: int(text, 0))
    parser.add_argument("file")
    parser.add_argument("--port", type=int, default=5100)
    args = parser.parse_args()

    with open(args.file, "rb") as file:
        data = file.read()
    with morvane.Device.udp(args.host, args.port) as device:
        print("device:", device.identify())
        device.write_flash(args.address, data)
        back = device.read_flash(args.address, len(data),
                                 progress=lambda tag, status: print(tag, status, end="\r"))
    print()
    if back != data:
        sys.exit("the flash reads back different bytes")
    print(f"wrote and verified {len(data)} bytes at 0x{args.address:08X}")


if __name__ == "__main__":
    main()
