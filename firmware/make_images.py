#!/usr/bin/env python3
"""Writes the virtual DSP's firmware images as Intel HEX files, one record per line.

    python3 firmware/make_images.py [OUTPUT_FOLDER]   (default: the folder of this script)

The images are our own: a header block followed by segments of opaque "program" and "table"
words. The build joins the lines into the image text the library downloads (no line breaks
between records, two end-of-file records, then "***").

Each DSP word address holds one 16-bit word; a data record's address is a word address and its
data bytes are the words, high byte first. Records carry at most 16 words; a segment's last
record may be shorter. The segment plan fixes the image's shape (records, words, address range,
text length), which the tests check.
"""
import os
import sys

EOF_RECORD = ":00000001FF"
WORDS_PER_RECORD = 16

# Header words at word address 0 (see tellansim/card/dsp_firmware.h, which reads them back).
MAGIC = (0x544C, 0x5644)  # "TL", "VD": Tellan virtual DSP


def header(board_type, channels, firmware_version, driver_version, length):
    text = f"TELLAN VDSP {'BOX' if board_type == 1 else 'LINE'}".ljust(24)
    words = [MAGIC[0], MAGIC[1], board_type, channels, firmware_version, driver_version]
    words += [(ord(text[i]) << 8) | ord(text[i + 1]) for i in range(0, len(text), 2)]
    words += [0] * (length - len(words))
    return words


def opaque_words(seed, count):
    """Deterministic stand-in for code and tables (xorshift32)."""
    x = seed or 1
    out = []
    for _ in range(count):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out.append(x & 0xFFFF)
    return out


def record(address, words):
    data = b"".join(w.to_bytes(2, "big") for w in words)
    body = bytes([len(data), address >> 8, address & 0xFF, 0]) + data
    checksum = (-sum(body)) & 0xFF
    return ":" + body.hex().upper() + f"{checksum:02X}"


def image_lines(segments):
    lines = []
    for start, words in segments:
        for i in range(0, len(words), WORDS_PER_RECORD):
            lines.append(record(start + i, words[i:i + WORDS_PER_RECORD]))
    return lines + [EOF_RECORD, EOF_RECORD, "***"]


# (board type, channels, firmware version, driver version, file, expected shape, segments)
# A segment is (start word address, word count, seed); the first one is the header.
IMAGES = [
    (1, 4, 317, 121, "box_pci.hex", (572, 9047, 0x3603, 42483), [
        (0x0000, 40, None),
        (0x0100, 4465, 0x1001),
        (0x1400, 1426, 0x1002),
        (0x2000, 948, 0x1003),
        (0x2800, 628, 0x1004),
        (0x3000, 1540, 0x1005),
    ]),
    (2, 1, 214, 121, "single_line_pci.hex", (548, 8679, 0x61E0, 40747), [
        (0x0000, 40, None),
        (0x0100, 4787, 0x2001),
        (0x2000, 1591, 0x2002),
        (0x4000, 1266, 0x2003),
        (0x5DFE, 995, 0x2004),
    ]),
]


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for board_type, channels, fw, drv, name, shape, plan in IMAGES:
        segments = []
        for start, count, seed in plan:
            words = header(board_type, channels, fw, drv, count) if seed is None else opaque_words(seed, count)
            segments.append((start, words))
        lines = image_lines(segments)
        records = len(lines) - 1
        words = sum(len(w) for _, w in segments)
        last = max(start + len(w) - 1 for start, w in segments)
        length = sum(len(line) for line in lines)
        if (records, words, last, length) != shape:
            raise SystemExit(f"{name}: shape {(records, words, hex(last), length)} != {shape}")
        with open(os.path.join(out_dir, name), "w", newline="\n") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
