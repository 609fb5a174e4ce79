"""The pixels of the pictures the programs write, decoded here so that the tests compare pixels, not
files: (width, height, rows of RGB bytes top row first)."""
import struct
import zlib

from failure import Failure, check


def bmp_pixels(data):
    """A 24-bit BMP: a 54-byte header, then rows bottom-up, BGR, each padded to 4 bytes."""
    check(data[:2] == b"BM", "the composer's file is not a BMP")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, planes, bits = struct.unpack_from("<iiHH", data, 18)
    check(offset == 54 and bits == 24 and height > 0, "the composer's BMP is not 24-bit bottom-up")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray(data[offset + y * stride:offset + y * stride + width * 3])
        row[0::3], row[2::3] = row[2::3], row[0::3]
        rows.append(bytes(row))
    return width, height, rows


def ppm_pixels(data):
    """A binary PPM or PGM file as djpeg writes it."""
    magic, width, height, _, pixels = data.split(maxsplit=4)
    assert magic in (b"P5", b"P6")
    width, height = int(width), int(height)
    if magic == b"P5":
        pixels = bytes(b for grey in pixels for b in (grey, grey, grey))
    return width, height, [pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def png_pixels(data):
    """An 8-bit RGB PNG file."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour = header[:4]
    assert (depth, colour) == (8, 2), header
    raw, stride, rows, previous = zlib.decompress(idat), width * 3, [], bytes(width * 3)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 3] if i >= 3 else 0
            up, corner = previous[i], previous[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = bytes(line)
        rows.append(previous)
    return width, height, rows


def enlarged(width, height, rows, factor):
    """The picture with each pixel made `factor` x `factor` pixels, as the programs enlarge it."""
    wide = [b"".join(row[3 * x:3 * x + 3] * factor for x in range(width)) for row in rows]
    return width * factor, height * factor, [row for row in wide for _ in range(factor)]


def jpeg_size(path):
    """(width, height) from a JPEG file's frame header."""
    with open(path, "rb") as f:
        data = f.read()
    at = 2
    while at < len(data):
        marker, length = data[at + 1], struct.unpack_from(">H", data, at + 2)[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            height, width = struct.unpack_from(">HH", data, at + 5)
            return width, height
        at += 2 + length
    raise Failure(f"{path} has no frame header")
