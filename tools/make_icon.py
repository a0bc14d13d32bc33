#!/usr/bin/env python3
"""Draws the program's icon (a white camera on a green tile) into resources/icon.ico."""
import pathlib

from PIL import Image, ImageDraw

GREEN = (34, 140, 90, 255)  # the accent colour of the program
WHITE = (255, 255, 255, 255)
SIZES = [16, 32, 48, 256]


def draw(size: int) -> Image.Image:
    s = size / 256
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([0, 0, size - 1, size - 1], radius=max(2, round(48 * s)), fill=GREEN)
    # Camera body, viewfinder bump, lens ring and shutter button.
    d.rounded_rectangle([36 * s, 84 * s, 220 * s, 204 * s], radius=max(1, round(18 * s)), fill=WHITE)
    d.rounded_rectangle([92 * s, 62 * s, 164 * s, 96 * s], radius=max(1, round(8 * s)), fill=WHITE)
    d.ellipse([88 * s, 100 * s, 168 * s, 180 * s], fill=GREEN)
    d.ellipse([106 * s, 118 * s, 150 * s, 162 * s], fill=WHITE)
    if size >= 32:
        d.ellipse([186 * s, 96 * s, 206 * s, 116 * s], fill=GREEN)
    return img


def main() -> None:
    out = pathlib.Path(__file__).resolve().parent.parent / "resources" / "icon.ico"
    out.parent.mkdir(parents=True, exist_ok=True)
    big = draw(256)
    # Pillow writes the other sizes from the appended images of the same sizes.
    big.save(out, format="ICO", sizes=[(n, n) for n in SIZES],
             append_images=[draw(n) for n in SIZES if n != 256])
    print(out)


if __name__ == "__main__":
    main()
