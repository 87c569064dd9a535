#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets to tests/fuzz/corpus/<target>/.

Every seed is a tiny valid file of the target's format (or one that reaches a
particular path), so that fuzzing starts from real structure. Run it again
after changing it; the files are committed. Python's standard library only.
"""
import gzip
import io
import os
import shutil
import struct
import sys
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OUT = os.path.join(HERE, "corpus")


def write(target, name, data):
    folder = os.path.join(OUT, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- PNG ------------------------------------------------------------------

def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, depth, color, rows, interlace=0, extra=b""):
    raw = b"".join(b"\x00" + r for r in rows)
    header = struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra +
            png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))


def pngs():
    write("fuzz_png", "rgb_2x2.png", png(2, 2, 8, 2, [b"\xff\x00\x00\x00\xff\x00", b"\x00\x00\xff\xff\xff\xff"]))
    write("fuzz_png", "rgba_2x1.png", png(2, 1, 8, 6, [b"\x10\x20\x30\x40\x50\x60\x70\x80"]))
    write("fuzz_png", "gray_3x1.png", png(3, 1, 8, 0, [b"\x00\x80\xff"]))
    write("fuzz_png", "gray16_2x1.png", png(2, 1, 16, 0, [b"\x12\x34\xab\xcd"]))
    write("fuzz_png", "gray1_8x1.png", png(8, 1, 1, 0, [b"\xa5"]))
    palette = png_chunk(b"PLTE", b"\x00\x00\x00\xff\xff\xff") + png_chunk(b"tRNS", b"\x00")
    write("fuzz_png", "palette_2x2.png", png(2, 2, 8, 3, [b"\x00\x01", b"\x01\x00"], extra=palette))
    # Adam7 interlacing of a 3x3 RGB picture: the rows of passes 1, 4, 5, 6, 6, 7.
    passes = [b"\x11\x22\x33", b"\x44\x55\x66", b"\x77\x88\x99\xaa\xbb\xcc", b"\x01\x02\x03",
              b"\x04\x05\x06", b"\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"]
    write("fuzz_png", "interlaced_3x3.png", png(3, 3, 8, 2, passes, interlace=1))


# --- BMP ------------------------------------------------------------------

def bmp(width, height, bpp, pixels, palette=b"", compression=0):
    offset = 54 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, compression, len(pixels), 2835, 2835,
                       len(palette) // 4, 0)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return header + info + palette + pixels


def bmps():
    write("fuzz_bmp", "rgb24_2x2.bmp", bmp(2, 2, 24, b"\x00\x00\xff\x00\xff\x00\x00\x00" + b"\xff\x00\x00\xff\xff\xff\x00\x00"))
    write("fuzz_bmp", "rgb24_topdown_1x2.bmp", bmp(1, -2, 24, b"\x01\x02\x03\x00" + b"\x04\x05\x06\x00"))
    write("fuzz_bmp", "rgb32_1x1.bmp", bmp(1, 1, 32, b"\x10\x20\x30\x40"))
    write("fuzz_bmp", "rgb16_2x1.bmp", bmp(2, 1, 16, b"\x1f\x00\xe0\x03"))
    gray = b"".join(bytes([i, i, i, 0]) for i in (0, 255))
    write("fuzz_bmp", "pal8_2x2.bmp", bmp(2, 2, 8, b"\x00\x01\x00\x00\x01\x00\x00\x00", gray))
    write("fuzz_bmp", "pal4_3x1.bmp", bmp(3, 1, 4, b"\x01\x00\x00\x00", gray))
    write("fuzz_bmp", "pal1_8x1.bmp", bmp(8, 1, 1, b"\xa5\x00\x00\x00", gray))
    # Run-length data: runs, an absolute run, end of line and end of picture.
    write("fuzz_bmp", "rle8_4x2.bmp", bmp(4, 2, 8, b"\x04\x01\x00\x00\x00\x04\x00\x01\x00\x01\x00\x01", gray, 1))
    write("fuzz_bmp", "rle4_4x1.bmp", bmp(4, 1, 4, b"\x04\x10\x00\x01", gray, 2))
    # Above the pixel limit: refused before anything is allocated.
    write("fuzz_bmp", "limit_20000x20000.bmp", bmp(20000, 20000, 24, b"\x00" * 16))


# --- PPM family -------------------------------------------------------------

def ppms():
    write("fuzz_ppm", "p1.pbm", "P1\n# bits\n3 2\n1 0 1\n0 1 0\n")
    write("fuzz_ppm", "p2.pgm", "P2\n2 2\n255\n0 64\n128 255\n")
    write("fuzz_ppm", "p3.ppm", "P3\n2 1\n255\n255 0 0  0 0 255\n")
    write("fuzz_ppm", "p4.pbm", b"P4\n16 2\n\xa5\x5a\x0f\xf0")
    write("fuzz_ppm", "p5.pgm", b"P5\n3 1\n255\n\x00\x7f\xff")
    write("fuzz_ppm", "p6.ppm", b"P6\n2 1\n255\n\xff\x00\x00\x00\xff\x00")


# --- JPEG -----------------------------------------------------------------

def jpegs():
    frame = os.path.join(ROOT, "examples", "data", "recording", "images", "frame_001.jpg")
    if os.path.exists(frame):
        folder = os.path.join(OUT, "fuzz_jpeg")
        os.makedirs(folder, exist_ok=True)
        shutil.copyfile(frame, os.path.join(folder, "frame_320x240.jpg"))


# --- archives -------------------------------------------------------------

def gzips():
    # The target puts the magic bytes in front: seeds start behind them.
    def gz(data, name=None):
        out = io.BytesIO()
        with gzip.GzipFile(filename=name or "", mode="wb", fileobj=out, mtime=0) as f:
            f.write(data)
        return out.getvalue()
    write("fuzz_gzip", "named.gz", gz(b"hello gzip\n" * 4, "inside.txt")[2:])
    write("fuzz_gzip", "unnamed.gz", gz(b"no name")[2:])
    write("fuzz_gzip", "two_members.gz", (gz(b"one ", "a.txt") + gz(b"two"))[2:])
    # FEXTRA, FNAME, FCOMMENT and FHCRC in one header.
    body = zlib.compressobj(6, zlib.DEFLATED, -15)
    data = b"every optional field"
    deflated = body.compress(data) + body.flush()
    header = b"\x08\x1e" + b"\x00" * 4 + b"\x00\x03" + b"\x04\x00XY\x00\x00" + b"n.txt\x00" + b"comment\x00" + b"\x00\x00"
    write("fuzz_gzip", "all_fields.gz", header + deflated + struct.pack("<II", zlib.crc32(data), len(data)))


def zips():
    def make(members, utf8=False):
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w") as z:
            for name, data, method in members:
                info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
                info.compress_type = method
                z.writestr(info, data)
        return out.getvalue()
    write("fuzz_zip", "stored_deflated_folder.zip",
          make([("folder/", b"", zipfile.ZIP_STORED), ("folder/a.txt", b"alpha" * 20, zipfile.ZIP_DEFLATED),
                ("b.bin", b"\x00\x01\x02", zipfile.ZIP_STORED)]))
    write("fuzz_zip", "utf8_name.zip", make([("m\u00e4p/tracking.xml", b"<TrackingData/>", zipfile.ZIP_DEFLATED)]))
    # Sizes behind the data (general purpose bit 3): read through the central directory.
    plain = b"descriptor data " * 8
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    deflated = c.compress(plain) + c.flush()
    crc = zlib.crc32(plain)
    local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 8, 8, 0, 0, 0, 0, 0, 5, 0) + b"d.txt" + deflated
    local += struct.pack("<IIII", 0x08074b50, crc, len(deflated), len(plain))
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 8, 8, 0, 0, crc, len(deflated), len(plain), 5,
                          0, 0, 0, 0, 0, 0) + b"d.txt"
    end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 1, 1, len(central), len(local), 0)
    write("fuzz_zip", "data_descriptor.zip", local + central + end)


# --- XML and text formats ---------------------------------------------------

CALIBRATION = ("<?xml version=\"1.0\"?><Camera><Name>c</Name><CalibrationResolution><X>640</X><Y>480</Y>"
               "</CalibrationResolution><FocalLength><X>500.5</X><Y>501</Y></FocalLength><PrincipalPoint><X>320"
               "</X><Y>240</Y></PrincipalPoint><Distortion><K1>0.1</K1><K2>-0.05</K2><P1>0.001</P1><P2>0</P2>"
               "</Distortion></Camera>")
SCARAMUZZA = ("<Camera Type=\"scaramuzza\"><CalibrationResolution><X>640</X><Y>480</Y></CalibrationResolution>"
              "<PrincipalPoint><X>320</X><Y>240</Y></PrincipalPoint><ScaramuzzaParameters><C>1</C><D>0</D><E>0</E>"
              "<World2cam>300 -10 5 1</World2cam><Cam2world>-300 0 0.001</Cam2world>"
              "<MaxToleratedDistanceFromCenter>400</MaxToleratedDistanceFromCenter></ScaramuzzaParameters></Camera>")

DUMMY = ("<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"DummySensorSource\"><SensorID>D</SensorID>"
         "<Parameters/><SensorCOS><SensorCosID>A</SensorCosID><Parameters><Pose><Translation><X>1</X><Y>2</Y><Z>3"
         "</Z></Translation><Rotation><X>0</X><Y>0</Y><Z>0</Z><W>1</W></Rotation></Pose></Parameters></SensorCOS>"
         "</Sensor></Sensors><Connections><COS><Name>First</Name><Fuser Type=\"SmoothingFuser\"><Parameters>"
         "<AlphaTranslation>0.8</AlphaTranslation></Parameters></Fuser><SensorSource><SensorID>D</SensorID>"
         "<SensorCosID>A</SensorCosID><HandEyeCalibration><TranslationOffset><X>0</X><Y>0</Y><Z>1</Z>"
         "</TranslationOffset><RotationOffset><X>0</X><Y>0</Y><Z>0</Z><W>1</W></RotationOffset>"
         "</HandEyeCalibration></SensorSource></COS></Connections></TrackingData>")
GPS = ("<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor type=\"GPSCompassSensorSource\"><SensorID>GPS"
       "</SensorID><Parameters><IncludeTranslation>true</IncludeTranslation><OriginCoordinates><Latitude>48.1"
       "</Latitude><Longitude>11.5</Longitude></OriginCoordinates></Parameters><SensorCOS><SensorCosID>GPS1"
       "</SensorCosID></SensorCOS></Sensor></Sensors></TrackingData>")

GENERIC = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE r [<!ENTITY who \"world\">]>"
           "<!-- a comment --><r a=\"1\" b='two'><?pi data?><c>hello &who; &amp; &#x41;</c>"
           "<![CDATA[<raw>]]><d/><e x=\"&lt;\">text</e></r>")


def texts():
    write("fuzz_calibration", "pinhole.xml", CALIBRATION)
    write("fuzz_calibration", "scaramuzza.xml", SCARAMUZZA)
    write("fuzz_tracking_config", "dummy.xml", DUMMY)
    write("fuzz_tracking_config", "gps.xml", GPS)
    write("fuzz_tracking_config", "keyword.txt", "GPS_WITH_ORIGIN LAT=48.5 LONG=11.25")
    write("fuzz_xml_layer", "generic.xml", GENERIC)
    write("fuzz_xml_layer", "tracking.xml", DUMMY)
    write("fuzz_xml_reader", "generic.xml", GENERIC)
    write("fuzz_xml_reader", "utf16.xml", b"\xff\xfe" + "<a b=\"c\">text<d/></a>".encode("utf-16-le"))
    write("fuzz_xml_reader", "attributes.xml", "<scene><node type=\"mesh\" id=\"3\"><attributes><float name=\"x\" "
          "value=\"1.5\"/></attributes></node></scene>")
    write("fuzz_obj_model", "triangle.obj", "# t\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\nf 1/1/1 2/1/1 3/1/1\n")
    write("fuzz_obj_model", "quad.obj", "o q\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nf -4 -3 -2\n")


def feature_maps():
    record = struct.pack("<6f", 1, 2, 3, 0, 0, 1) + b"\x01" + struct.pack("<i", 36) + b"\x01"
    record += bytes(range(36)) + b"\x01\x05\x00" + struct.pack("<i", 0)
    assert len(record) == 73
    write("fuzz_feature_map", "map3d_v10.bin", struct.pack("<iiii", 10111010, 10, 1, 2) + record + record)
    write("fuzz_feature_map", "map3d_header_only.bin", struct.pack("<iiii", 10111010, 10, 1, 0))
    write("fuzz_feature_map", "planar_v3.bin", struct.pack("<iiii", 20222020, 3, 1, 0))


def codes():
    sensor = "<TrackingData><Sensors><Sensor Type=\"{}\"><SensorID>S</SensorID><Parameters>{}</Parameters>" \
             "</Sensor></Sensors></TrackingData>"
    write("fuzz_code_config", "barcode.xml", sensor.format(
        "BarcodeSensorSource", "<UsedFormats><Format>QR_CODE</Format><Format>EAN_13</Format></UsedFormats>"
        "<TryHarder/><BarCodeUseCropBox/><BarCodeShowRecognizedPoints/>"))
    write("fuzz_code_config", "combined.xml", sensor.format(
        "BarcodeOCRSensorSource", "<Barcode><Parameters><BarCodeUseCropBox/></Parameters></Barcode>"
        "<OCR BinaryThreshold=\"120\" Ratio=\"5\" RatioTolerance=\"1.25\" DrawRectangles=\"1\" "
        "PatchHeight=\"40\" FixedRectX1=\"0.1\" FixedRectY1=\"0.2\" FixedRectX2=\"0.9\" FixedRectY2=\"0.5\"/>"))
    write("fuzz_ocr_variables", "trelvoconfig", "[Variables]\ntessedit_char_whitelist 0123456789\nunknown 5\n")
    write("fuzz_code_frames", "stripes.bin", bytes([64, 48, 1, 1]) + bytes((i // 3 % 2) * 220 for i in range(300)))


def main():
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    for make in (pngs, bmps, ppms, jpegs, gzips, zips, texts, feature_maps, codes):
        make()
    return 0


if __name__ == "__main__":
    sys.exit(main())
