#!/usr/bin/env python3
"""Prints a short receipt on a network printer:

    print_receipt.py HOST [PORT] [--picture FILE]
"""

import argparse

import morvane


def main():
    parser = argparse.ArgumentParser(description="Print a short receipt.")
    parser.add_argument("host")
    parser.add_argument("port", type=int, nargs="?", default=9100)
    parser.add_argument("--picture", help="a logo printed on top")
    args = parser.parse_args()

    with morvane.Printer(morvane.Port.tcp(args.host, args.port)) as printer:
        printer.reset().align(morvane.Align.CENTER)
        if args.picture:
            printer.picture(args.picture, width=384)
        printer.bold().scale(1, 1).line("MORVANE CAFE").scale(0, 0).bold(False)
        printer.align(morvane.Align.LEFT)
        for item, price in (("Espresso", "2.40"), ("Croissant", "1.90")):
            printer.line(f"{item:<24}{price:>8}")
        printer.line(f"{'Total':<24}{'4.30':>8}")
        printer.align(morvane.Align.CENTER)
        printer.barcode("20261217-0042", height=60, text_position=morvane.TextPosition.BELOW)
        printer.qrcode("https://morvane.invalid/r/0042")
        printer.feed(3).cut()
        printed = printer.wait_printed(timeout=5000)
    print("printed" if printed else "sent; the printer did not confirm")


if __name__ == "__main__":
    main()
