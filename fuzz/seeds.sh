#!/bin/bash
# Remakes the seed corpus in fuzz/corpus/ from the game's own data: small
# pictures in every BMP form SDL reads, short sounds in several formats, and
# the head of the font. Needs ImageMagick and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
pictures=fuzz/corpus/picture sounds=fuzz/corpus/sound fonts=fuzz/corpus/font
mkdir -p $pictures $sounds $fonts

cp data/Beetle.bmp $pictures/beetle-24bit.bmp
# A 12 x 8 corner of the cursor, written in the other layouts.
crop=(data/Cursor.bmp -crop 12x8+0+0 +repage)
convert "${crop[@]}" -type palette -colors 16 BMP3:$pictures/palette-4bit.bmp
convert "${crop[@]}" -monochrome BMP3:$pictures/mono-1bit.bmp
convert "${crop[@]}" -type palette -compress RLE BMP3:$pictures/rle.bmp
convert "${crop[@]}" -type palette BMP2:$pictures/os2-header.bmp
convert "${crop[@]}" -alpha on BMP:$pictures/bitfields-32bit.bmp
convert "${crop[@]}" -define bmp:subtype=RGB565 BMP:$pictures/bitfields-16bit.bmp
# Rows from the top down: the same picture with a negative height.
python3 - $pictures/beetle-24bit.bmp $pictures/top-down.bmp <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
width, height = struct.unpack_from("<ii", data, 18)
row = (width * 3 + 3) // 4 * 4
rows = [data[54 + i * row:54 + (i + 1) * row] for i in range(height)]
struct.pack_into("<i", data, 22, -height)
data[54:] = b"".join(reversed(rows))
open(sys.argv[2], "wb").write(data)
PY

cp data/Rotate.wav $sounds/rotate.wav
python3 - $sounds <<'PY'
import math, struct, sys, wave
for name, rate, width, channels in [("u8-8000-mono", 8000, 1, 1),
                                    ("s16-44100-stereo", 44100, 2, 2),
                                    ("s16-11025-mono", 11025, 2, 1),
                                    ("s24-22050-mono", 22050, 3, 1),
                                    ("s32-8000-stereo", 8000, 4, 2)]:
    with wave.open(f"{sys.argv[1]}/{name}.wav", "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(width)
        out.setframerate(rate)
        frames = bytearray()
        for i in range(200):
            value = math.sin(i / 5)
            sample = (struct.pack("B", int(128 + 100 * value)) if width == 1
                      else struct.pack("<i", int(8000 * value) << 16)[4 - width:])
            frames += sample * channels
        out.writeframes(bytes(frames))
# Encodings the wave module does not write: 32-bit float and mu-law.
for name, tag, width, encode in [("f32-22050-mono", 3, 4, lambda v: struct.pack("<f", v / 2)),
                                 ("mulaw-8000-mono", 7, 1, lambda v: bytes([0xff - int(abs(v) * 15)]))]:
    rate = 22050 if tag == 3 else 8000
    data = b"".join(encode(math.sin(i / 5)) for i in range(200))
    fmt = struct.pack("<HHIIHH", tag, 1, rate, rate * width, width, 8 * width)
    with open(f"{sys.argv[1]}/{name}.wav", "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)
PY

# The font's header and table directory, without the tables themselves.
head -c 4096 data/arial.ttf > $fonts/head.ttf
