#!/usr/bin/python3
"""Makes the bundled sample photo tree examples/現場A.

Three photo folders of small drawn "site photos", each labelled with its own file name
and with an arrow marking the top of the picture, so that a built photo book can be
checked by eye: which photo sits in which frame, and whether it stands upright.
Some photos carry an EXIF capture date, one is stored on its side with orientation 6,
and one is a PNG.

Usage: tools/make_sample.py [OUTPUT_FOLDER]   (default: examples/現場A beside this script)
The output is the same on every run, so the committed photos only change when this
script does.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
W, H = 640, 480

# folder -> [(file name, sky colour, ground colour, structure colour, capture date or None,
#             EXIF orientation)]
SAMPLE = {
    "01_全景": [
        ("全景_北側から.jpg", (120, 170, 230), (110, 150, 80), (150, 150, 150), "2026:05:14 09:12:30", 1),
        ("全景_南側から.jpg", (150, 190, 240), (120, 160, 90), (170, 160, 140), "2026:05:14 09:20:05", 1),
        ("全景_完了.jpg", (90, 140, 210), (100, 140, 70), (200, 200, 190), None, 1),
    ],
    "02_橋台A": [
        ("橋台A_掘削.jpg", (200, 210, 230), (140, 110, 70), (120, 90, 60), "2026:05:15 10:03:00", 6),
        ("橋台A_床付け.jpg", (180, 200, 230), (150, 120, 80), (160, 160, 160), "2026:05:15 13:45:10", 1),
        ("橋台A_型枠.jpg", (170, 200, 235), (150, 125, 85), (200, 150, 90), None, 1),
        ("橋台A_打設.jpg", (160, 190, 230), (140, 115, 80), (185, 185, 180), "2026:05:18 15:30:00", 1),
    ],
    "03_配筋": [
        ("配筋_D13.png", (230, 230, 220), (90, 90, 90), (200, 80, 40), None, 1),
        ("配筋_D16.jpg", (225, 225, 215), (95, 95, 95), (180, 70, 40), "2026:05:20 11:00:00", 1),
        ("配筋_検査.jpg", (235, 235, 225), (100, 100, 100), (60, 120, 190), "2026:05:20 14:10:20", 1),
    ],
}


def draw_scene(name, sky, ground, structure, portrait):
    """The picture as it is meant to be seen, upright."""
    w, h = (H, W) if portrait else (W, H)
    img = Image.new("RGB", (w, h), sky)
    d = ImageDraw.Draw(img)
    horizon = h * 3 // 5
    d.rectangle([0, horizon, w, h], fill=ground)
    # A structure standing on the ground: a wall with a darker footing.
    d.rectangle([w // 5, horizon - h // 4, w * 4 // 5, horizon + h // 10], fill=structure)
    d.rectangle([w // 6, horizon + h // 10, w * 5 // 6, horizon + h // 7],
                fill=tuple(max(0, c - 60) for c in structure))
    # The top of the picture: an arrow and 上.
    font_big = ImageFont.truetype(FONT, 34)
    d.polygon([(w // 2, 12), (w // 2 - 26, 50), (w // 2 + 26, 50)], fill=(200, 30, 30))
    d.text((w // 2 + 34, 10), "上", font=font_big, fill=(200, 30, 30))
    # The file name, readable in the printed page.
    font = ImageFont.truetype(FONT, 40 if not portrait else 32)
    stem = os.path.splitext(name)[0]
    box = d.textbbox((0, 0), stem, font=font)
    tw, th = box[2] - box[0], box[3] - box[1]
    x, y = (w - tw) // 2, h - th - 40
    d.rectangle([x - 12, y - 10, x + tw + 12, y + th + 22], fill=(255, 255, 255))
    d.text((x, y - box[1] + 4), stem, font=font, fill=(20, 20, 20))
    return img


def exif_of(date, orientation):
    exif = Image.Exif()
    if orientation != 1:
        exif[0x0112] = orientation
    if date:
        exif[0x0132] = date  # DateTime
        exif[0x8769] = {36867: date, 36868: date}  # DateTimeOriginal, DateTimeDigitized
    return exif


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(
        sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "examples", "現場A"))
    for folder, photos in SAMPLE.items():
        path = os.path.join(root, folder)
        os.makedirs(path, exist_ok=True)
        for name, sky, ground, structure, date, orientation in photos:
            upright = draw_scene(name, sky, ground, structure, portrait=orientation == 6)
            target = os.path.join(path, name)
            if name.endswith(".png"):
                upright.quantize(64).save(target, optimize=True)
                continue
            # Orientation 6 means "turn the stored picture a quarter clockwise to show it",
            # so it is stored turned a quarter the other way, landscape.
            stored = upright.transpose(Image.ROTATE_90) if orientation == 6 else upright
            stored.save(target, quality=80, exif=exif_of(date, orientation).tobytes())
    print(root)


if __name__ == "__main__":
    main()
