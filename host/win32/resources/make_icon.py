#!/usr/bin/python3
"""Makes the program's icon from the logo: one image each of 16, 32, 48, 64,
128 and 256 pixels in 32-bit colour. Needs Debian's python3-pil.

    make_icon.py LOGO.png OUT.ico
"""
import sys

from PIL import Image

SIZES = [16, 32, 48, 64, 128, 256]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    logo = Image.open(sys.argv[1]).convert("RGBA")
    # Square first, so that no size is stretched.
    side = max(logo.size)
    square = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    square.paste(logo, ((side - logo.width) // 2, (side - logo.height) // 2))
    square.save(sys.argv[2], format="ICO", sizes=[(s, s) for s in SIZES])


if __name__ == "__main__":
    main()
