#!/usr/bin/env python3
"""Writes the tool benchmark's document: records of a few elements with
attributes and non-ASCII text, about SIZE bytes (default 50 MB), one record a
line (the layout a configuration or export file has)."""
import sys


def main() -> None:
    path = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 50 * 1000 * 1000
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<catalog>\n')
        written = 0
        i = 0
        while written < size:
            rec = (
                f'  <rec id="{i}" kind="k{i % 7}"><name>Record {i}</name>'
                f'<value unit="kg">{i * 37 % 1000}</value>'
                f'<note>gr\u00fc\u00dfe &amp; caf\u00e9 {i}</note>'
                f'<where><city>T{i % 97}</city><zip>{10000 + i % 89999}</zip></where></rec>\n'
            )
            out.write(rec)
            written += len(rec.encode("utf-8"))
            i += 1
        out.write("</catalog>\n")


if __name__ == "__main__":
    main()
