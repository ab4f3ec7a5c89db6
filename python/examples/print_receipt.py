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

    try:
        with morvane.Printer(morvane.Port.tcp(args.host, args.port)) as printer:
            # Reset first; at the end the printer must answer that it took
            # the receipt and is ready, or the job raises with the reason.
            with printer.job():
                printer.align(morvane.Align.CENTER)
                if args.picture:
                    printer.picture(args.picture)  # shrunk to the paper when wider
                printer.bold().scale(1, 1).line("MORVANE CAFE").scale(0, 0).bold(False)
                printer.align(morvane.Align.LEFT)
                # 48 characters of font A fill a line of 80 mm paper.
                for item, price in (("Espresso", "2.40"), ("Croissant", "1.90"),
                                    ("Crème brûlée", "3.50")):
                    # The printer's code page 19 (CP858) has the accents and €.
                    printer.line(f"{item:<40}{price:>7}\u20ac", "cp858")
                printer.line(f"{'Total':<40}{'7.80':>7}\u20ac", "cp858")
                printer.align(morvane.Align.CENTER)
                printer.barcode("20261217-0042", height=60,
                                text_position=morvane.TextPosition.BELOW)
                printer.qrcode("https://morvane.invalid/r/0042")
                printer.feed(3).cut()
    except morvane.MorvaneError as error:
        raise SystemExit(f"print_receipt.py: {error}")
    print("printed")


if __name__ == "__main__":
    main()
