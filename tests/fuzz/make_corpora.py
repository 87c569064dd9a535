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
    eye = ("<Transform for='ECT_RENDERING_STEREO_%s'><TranslationOffset><X>0.03</X><Y>0</Y><Z>-0.01</Z>"
           "</TranslationOffset><RotationOffset><X>0</X><Y>0</Y><Z>0</Z><W>1</W></RotationOffset></Transform>")
    write("fuzz_hand_eye_xml", "pair.xml", "<HandEyeCalibration><Metadata><Device>glasses</Device></Metadata>" +
          eye % "LEFT" + eye % "RIGHT" + "</HandEyeCalibration>")
    write("fuzz_hand_eye_xml", "left_only.xml", "<handeyecalibration>" + eye % "LEFT" + "</handeyecalibration>")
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


MARKER_CONFIG = (
    "<TrackingData><Sensors><Sensor Type=\"MarkerBasedSensorSource\"><SensorID>M</SensorID><Parameters>"
    "<MarkerTrackingParameters><TrackingQuality>robust</TrackingQuality><ThresholdOffset>100</ThresholdOffset>"
    "<NumberOfSearchIterations>3</NumberOfSearchIterations></MarkerTrackingParameters></Parameters>"
    "<SensorCOS><SensorCosID>A</SensorCosID><Parameters><MarkerParameters><Size>60</Size><MatrixID>3</MatrixID>"
    "</MarkerParameters></Parameters></SensorCOS>"
    "<SensorCOS><SensorCosID>P</SensorCosID><Parameters><MarkerParameters><ReferenceImage Type=\"base64Binary\" "
    "WidthPX=\"4\" HeightPX=\"4\" BytesPerPixel=\"1\" Binary=\"1\" QualityThreshold=\"0.5\" WidthMM=\"40\" "
    "HeightMM=\"40\">AAECAwQFBgcICQoLDA0ODw==</ReferenceImage></MarkerParameters></Parameters></SensorCOS>"
    "<SensorCOS><SensorCosID>Q</SensorCosID><Parameters><MarkerParameters><Size>30</Size><ReferenceImage "
    "Type=\"base64Binary\" WidthPX=\"3\" HeightPX=\"2\" Format=\"bin\">AAEC</ReferenceImage></MarkerParameters>"
    "</Parameters></SensorCOS></Sensor></Sensors></TrackingData>")

LLA_CONFIG = (
    "<TrackingData><Sensors><Sensor Type=\"LLACompassSensorSource\"><SensorID>L</SensorID><Parameters>"
    "<IgnoreCompass>true</IgnoreCompass><MarkerTrackingParameters><TrackingQuality>robust</TrackingQuality>"
    "<NumberOfSearchIterations>14</NumberOfSearchIterations></MarkerTrackingParameters></Parameters>"
    "<SensorCOS><SensorCosID>C</SensorCosID></SensorCOS><SensorCOS><SensorCosID>G</SensorCosID><Parameters>"
    "<MarkerParameters><Size>300</Size><MatrixID>1</MatrixID></MarkerParameters></Parameters></SensorCOS>"
    "</Sensor></Sensors></TrackingData>")


def marker_frame(flags):
    # Header: width - 1, height - 1, format (0 grey), flags (1 upper-left, 2 robust); then the pixels
    # of a dark square frame with a bright ring and a few dark cells.
    w, h = 64, 48
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            u, v = x - 32, y - 24
            a = max(abs(u), abs(v))
            value = 140
            if a <= 18:
                value = 25 if a > 12 else 230
                if a <= 9 and ((u // 3 + v // 3) % 3 == 0):
                    value = 25
            row.append(value)
        rows.append(bytes(row))
    return bytes([w - 1, h - 1, 0, flags]) + b"".join(rows)


def markers():
    write("fuzz_marker_config", "markers.xml", MARKER_CONFIG)
    write("fuzz_marker_config", "lla.xml", LLA_CONFIG)
    write("fuzz_marker_frames", "fast_top_down.bin", marker_frame(1))
    write("fuzz_marker_frames", "robust_bottom_up.bin", marker_frame(2))


def attribute_files():
    write("fuzz_attributes_xml", "attributes.xml",
          "<?xml version=\"1.0\"?><attributes><int name=\"count\" value=\"3\"/><float name=\"scale\" "
          "value=\"1.5\"/><string name=\"label\" value=\"a &amp; b\"/><bool name=\"on\" value=\"true\"/>"
          "<vector3d name=\"pos\" value=\"1, 2, 3\"/><colorf name=\"tint\" value=\"0.5, 0.5, 1, 1\"/>"
          "<color name=\"c\" value=\"ff00ff00\"/><rect name=\"r\" value=\"0, 0, 4, 4\"/>"
          "<quaternion name=\"q\" value=\"0, 0, 0, 1\"/><binary name=\"bin\" value=\"00ff10\"/>"
          "<enum name=\"mode\" value=\"solid\"/><stringwarray name=\"names\" count=\"2\"><value value=\"x\"/>"
          "<value value=\"y\"/></stringwarray></attributes>")
    write("fuzz_scene_node_attributes", "sphere.xml",
          "<attributes><string name=\"Name\" value=\"s\"/><float name=\"Radius\" value=\"0\"/>"
          "<int name=\"PolyCountX\" value=\"0\"/><int name=\"PolyCountY\" value=\"0\"/>"
          "<int name=\"PolyCount\" value=\"6\"/><float name=\"Size\" value=\"2\"/>"
          "<float name=\"WaveSpeed\" value=\"0\"/><int name=\"VerticalResolution\" value=\"1\"/></attributes>")
    write("fuzz_attributes_xml", "utf16.xml", b"\xff\xfe" + "<attributes><int name=\"n\" value=\"7\"/></attributes>"
          .encode("utf-16-le"))


def scene_files():
    node = ("<node type=\"empty\"><attributes><string name=\"Name\" value=\"grp\"/><vector3d name=\"Position\" "
            "value=\"1, 2, 3\"/></attributes><materials><attributes><enum name=\"Type\" value=\"solid\"/>"
            "</attributes></materials><animators><attributes><string name=\"Type\" value=\"rotation\"/>"
            "</attributes></animators><userData><attributes><int name=\"n\" value=\"1\"/></attributes></userData>"
            "<node type=\"dummyTransformation\"><node type=\"camera\"/></node><node type=\"mystery\">"
            "<node type=\"empty\"/></node></node>")
    scene = ("<vela_scene><attributes><string name=\"Name\" value=\"root\"/><colorf name=\"AmbientLight\" "
             "value=\"0.1, 0.2, 0.3, 1\"/><enum name=\"FogType\" value=\"FogExp2\"/><float name=\"FogEnd\" "
             "value=\"9\"/></attributes>" + node + "<other/></vela_scene>")
    write("fuzz_scene_file", "scene.xml", "<?xml version=\"1.0\"?>" + scene)
    write("fuzz_scene_file", "scene_utf16.xml", b"\xff\xfe" + scene.encode("utf-16-le"))
    write("fuzz_scene_file", "animated.xml", "<vela_scene><node type=\"animatedMesh\"><attributes><string "
          "name=\"Mesh\" value=\"missing.mesh\"/><int name=\"StartFrame\" value=\"5\"/></attributes>"
          "</node></vela_scene>")


def marker_inputs():
    cos = "".join("<SensorCOS><SensorCosID>M%d</SensorCosID><Parameters><MarkerParameters><Size>50</Size><MatrixID>%d"
                  "</MatrixID></MarkerParameters></Parameters></SensorCOS>" % (i, i) for i in (1, 2, 77))
    write("fuzz_marker_config", "id_markers.xml",
          "<TrackingData><Sensors><Sensor Type=\"MarkerBasedSensorSource\"><SensorID>M</SensorID><Parameters>"
          "<MarkerTrackingParameters><TrackingQuality>robust</TrackingQuality><ThresholdOffset>110"
          "</ThresholdOffset><NumberOfSearchIterations>3</NumberOfSearchIterations></MarkerTrackingParameters>"
          "</Parameters>" + cos + "</Sensor></Sensors></TrackingData>")
    # Frames: width - 1, height - 1, format, flags; then the pixels.
    checker = bytes(230 if (x // 6 + y // 5) % 2 else 20 for y in range(40) for x in range(48))
    write("fuzz_marker_frames", "gray_48x40.bin", bytes([47, 39, 0, 1]) + checker)
    square = bytes(0 if 8 <= x < 40 and 8 <= y < 32 else 255 for y in range(40) for x in range(48))
    write("fuzz_marker_frames", "dark_square_robust.bin", bytes([47, 39, 0, 3]) + square)
    write("fuzz_marker_frames", "rgb_16x12.bin", bytes([15, 11, 1, 0]) + bytes(range(256))[: 16 * 12 * 3 // 2] * 2)


def observation_graphs():
    # Three bytes per step: operation, then two operands.
    write("fuzz_observation_graph", "build_and_sync.bin",
          bytes([0, 0, 0, 0, 0, 0, 2, 0, 0, 2, 0, 0, 4, 0, 0, 4, 1, 1, 10, 0, 7, 11, 0, 0]))
    write("fuzz_observation_graph", "remove_and_clear.bin",
          bytes([0, 0, 0, 2, 0, 0, 4, 0, 0, 9, 0, 0, 7, 0, 0, 8, 5, 0, 11, 0, 0, 12, 0, 3, 0, 0, 0, 11, 0, 0]))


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


def planar_inputs():
    """Classification data (version 4 and 7 trees) and markerless 2D configurations."""
    def v7_leaf(cls, polarity, fill):
        return bytes([254]) + struct.pack("<ffiB", 10.0 * cls, 3.0, cls, polarity) + bytes(4) + bytes([fill] * 36)

    def v7_inner(dim, thr, left, right):
        return bytes([dim, thr]) + struct.pack("<ii", left, right)

    nodes = [v7_leaf(1, 0, 50), v7_leaf(2, 0, 150), v7_inner(0, 100, 0, 1), v7_leaf(3, 1, 200),
             v7_inner(99, 99, 2, 3)]
    write("fuzz_bbf_tree", "v7.bin", struct.pack("<iii", 717171, 7, len(nodes)) + b"".join(nodes))

    def v4_leaf(cls, polarity, fill):
        return bytes([255, 0]) + struct.pack("<iiiiiB", 10 * cls, 3, 0, cls, 0, polarity) + bytes(4) + bytes([fill] * 48)

    heap = [bytes([99, 99]), bytes([0, 100]), v4_leaf(3, 1, 200), v4_leaf(1, 0, 50), v4_leaf(2, 0, 150)]
    write("fuzz_bbf_tree", "v4.bin", struct.pack("<iii", 717171, 4, len(heap)) + b"".join(heap))

    import base64
    pixels = bytes(((x * 7 + y * 13) ^ (x * y)) & 255 for y in range(64) for x in range(64))
    reference = ("<ReferenceImage Type=\"base64Binary\" WidthPX=\"64\" HeightPX=\"64\" BytesPerPixel=\"1\" "
                 "WidthMM=\"80\">" + base64.b64encode(pixels).decode() + "</ReferenceImage>")
    cos = ("<SensorCOS><SensorCosID>A</SensorCosID><Parameters>" + reference +
           "<TrackingDiameter Coarse=\"16\" Fine=\"32\"/><SimilarityThreshold>0.5</SimilarityThreshold>"
           "<NumberOfRequestedReferenceImageFeatures>60</NumberOfRequestedReferenceImageFeatures>"
           "<InitializeAsynchronously>false</InitializeAsynchronously>"
           "<OptimizeReferenceImageFeatures>false</OptimizeReferenceImageFeatures></Parameters></SensorCOS>")
    write("fuzz_markerless_config", "pattern.xml",
          "<TrackingData><Sensors><Sensor Type=\"FeatureBasedSensorSource\"><SensorID>P</SensorID><Parameters>"
          "<RegionOfInterest X=\"0.1\" Y=\"0.1\" Width=\"0.8\" Height=\"0.8\"/>"
          "<MaxObjectsToDetectPerFrame>2</MaxObjectsToDetectPerFrame>"
          "<ForceClassificationForDetection>true</ForceClassificationForDetection>"
          "<ClassificationData Type=\"base64Binary\">" +
          base64.b64encode(struct.pack("<iii", 717171, 7, len(nodes)) + b"".join(nodes)).decode() +
          "</ClassificationData></Parameters>" + cos + "</Sensor></Sensors></TrackingData>")


def ml3d_inputs():
    # The fuzz target writes map0.f3b into the folder the configurations name.
    write("fuzz_ml3d_config", "two_maps.xml", '<?xml version="1.0"?>\n<TrackingData><Sensors><Sensor Type="FeatureBasedSensorSource" Subtype="ML3D"><SensorID>InstantTracker</SensorID><Parameters><FeatureOrientationAssignment>regular</FeatureOrientationAssignment><MaxObjectsToDetectPerFrame>2</MaxObjectsToDetectPerFrame></Parameters><SensorCOS><SensorCosID>Map3D</SensorCosID><Parameters><NumExtensibleFeatures>10</NumExtensibleFeatures><MinTriangulationAngle>6</MinTriangulationAngle><Map>map0.f3b</Map><GravityVector><X>0</X><Y>-1</Y><Z>0</Z></GravityVector></Parameters></SensorCOS><SensorCOS><SensorCosID>B</SensorCosID><Parameters><MinMatches>3</MinMatches><Map>map0.f3b</Map><MapExtensionMethod>wide</MapExtensionMethod></Parameters></SensorCOS></Sensor></Sensors></TrackingData>\n')
    write("fuzz_ml3d_config", "no_cos.xml", "<TrackingData><Sensors><Sensor Type=\"ML3D\"><SensorID>S</SensorID>"
          "<Parameters/></Sensor></Sensors></TrackingData>")


def accelerator_inputs():
    for name, text in (("model", b"model"), ("model_checker", b"MODEL checker\n"), ("exp_checker", b"exp c"),
                       ("ocl", b"ocl\n")):
        write("fuzz_vqa_ini", name, text)
    row = "\n d " + " ".join("%02x" % ((37 * i) % 256) for i in range(64)) + "\n"
    write("fuzz_ftpoint_scan", "record", row + row)


# --- Mesh files -------------------------------------------------------------

def md2(frames, nverts=3):
    tris = [(0, 1, 2, 0, 1, 1)]
    frame_size = 40 + 4 * nverts
    off_st, off_tri = 68, 68 + 8
    off_frames = off_tri + 12 * len(tris)
    end = off_frames + frame_size * len(frames)
    out = b"IDP2" + struct.pack("<16i", 8, 16, 16, frame_size, 0, nverts, 2, len(tris), 0, len(frames), 68, off_st,
                                off_tri, off_frames, end, end)
    out += struct.pack("<4h", 0, 0, 15, 15)
    for t in tris:
        out += struct.pack("<6H", *t)
    for k, name in enumerate(frames):
        out += struct.pack("<6f", 0.1, 0.1, 0.1, k, 0, 0) + name.encode().ljust(16, b"\0")
        out += b"".join(struct.pack("<4B", j, 2 * j, 3 * j, (k + j) % 162) for j in range(nverts))
    return out


def mesh_inputs():
    write("fuzz_mesh_md2", "two_animations", md2(["stand1", "stand2", "run1", "run2", "run3"]))
    write("fuzz_mesh_md2", "one_frame", md2(["pose"]))
    head = "ply\nformat %s 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n" \
           "property uchar red\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
    write("fuzz_mesh_ply", "ascii", head % "ascii" + "0 0 0 200\n1 0 0 1\n0 1 0 2\n4 0 1 2 0\n")
    for name, fmt, order in (("le", "binary_little_endian", "<"), ("be", "binary_big_endian", ">")):
        body = b"".join(struct.pack(order + "3fB", *v) for v in ((0, 0, 0, 1), (1, 0, 0, 2), (0, 1, 0, 3)))
        write("fuzz_mesh_ply", name, (head % fmt).encode() + body + struct.pack(order + "B3i", 3, 0, 1, 2))
    obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\ng a\nusemtl red\nf 1/1/1 2/1/1 3/1/1\nf -3 -2 -1\n"
    mtl = "newmtl red\nKd 1 0 0\nKs 2 2 2\nNs 12\nd 0.5\nillum 2\nmap_Kd -s 1 1 1 -clamp on t.ppm\n" \
          "newmtl bump\nbump -bm 0.5 t.ppm\nmap_d t.ppm\n"
    write("fuzz_mesh_obj", "with_mtl", obj + "\0" + mtl)
    write("fuzz_mesh_obj", "obj_only", obj.replace("usemtl red", "usemtl bump"))


def converter_inputs():
    dae = ('<?xml version="1.0" encoding="utf-8"?>\n'
           '<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">\n'
           '<asset><unit name="meter" meter="1"/><up_axis>Z_UP</up_axis></asset>\n'
           '<library_effects><effect id="fx"><profile_COMMON><technique sid="t"><phong>'
           '<diffuse><color>1 0 0 1</color></diffuse><shininess><float>20</float></shininess>'
           '</phong></technique></profile_COMMON></effect></library_effects>\n'
           '<library_materials><material id="mat"><instance_effect url="#fx"/></material></library_materials>\n'
           '<library_geometries><geometry id="tri"><mesh>'
           '<source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array><technique_common>'
           '<accessor source="#pa" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/>'
           '<param name="Z" type="float"/></accessor></technique_common></source>'
           '<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>'
           '<triangles material="m" count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>'
           '</mesh></geometry></library_geometries>\n'
           '<library_nodes><node id="part"><instance_geometry url="#tri"><bind_material><technique_common>'
           '<instance_material symbol="m" target="#mat"/></technique_common></bind_material></instance_geometry>'
           '</node></library_nodes>\n'
           '<library_visual_scenes><visual_scene id="s"><node id="a"><translate>1 2 3</translate>'
           '<instance_node url="#part"/><node id="b"><rotate>0 0 1 90</rotate><instance_node url="#part"/></node>'
           '</node></visual_scene></library_visual_scenes>\n'
           '<scene><instance_visual_scene url="#s"/></scene>\n</COLLADA>\n')
    write("fuzz_meshpress_models", "dae_instances", b"\x00" + dae.encode())
    write("fuzz_meshpress_models", "dae_no_geometry", b"\x00" + dae.replace('<instance_node url="#part"/>', '').encode())
    obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 1\n" \
          "g a\nusemtl red\nf 1/1 2/2 3/1\ng b\nusemtl blue\nf 2 4 3\no c\nf -4 -3 -2 -1\n"
    mtl = "newmtl red\nKa 1 0 0\nKd 1 0 0\nKs 1 1 1\nNs 10\nd 0.5\nnewmtl blue\nKd 0 0 1\nmap_Kd t.png\n"
    write("fuzz_meshpress_models", "obj_with_mtl", b"\x01" + (obj + "\n@mtl\n" + mtl).encode())
    write("fuzz_meshpress_models", "obj_normals", b"\x01" + b"v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n")
    # A texture map before the first material, hidden behind a NUL (refused before the import).
    write("fuzz_meshpress_models", "mtl_map_before_material",
          b"\x01mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n\n@mtl\nKd 1 1 1\x00map_Kd t.png\nnewmtl a\n")


# --- custom animations -----------------------------------------------------

def custom_animations():
    comment = ("\nThis is a generated file to store custom animations which have been set up in trelvo Lumora or "
               "trelvoSDK.\nIdeally it should NOT be altered manually.\n")

    def frame(index, t, q, s):
        vec = lambda tag, names, values: "<%s>%s</%s>" % (tag, "".join("<%s>%s</%s>" % (n, v, n) for n, v in
                                                                      zip(names, values)), tag)
        return ("<Frame><Index>%s</Index>" % index + vec("Translation", "xyz", t) + vec("Rotation", "xyzw", q) +
                vec("Scale", "xyz", s) + "</Frame>")

    def doc(name, frames, root="CustomAnimation"):
        return ('<?xml version="1.0"?>\n<%s><Comment>%s</Comment><Name>%s</Name>'
                "<InterpolationType>EIT_LINEAR</InterpolationType><KeyFrames>%s</KeyFrames></%s>\n"
                % (root, comment, name, "".join(frames), root))

    ident = (0, 0, 0, 1)
    write("fuzz_custom_animation_xml", "two_frames.xml",
          doc("walk", [frame(0, (0, 0, 0), ident, (1, 1, 1)),
                       frame(10, (0.5, 0.10000000149011611938, -3), (0, 0, 0.70710678118654757, 0.70710678118654757),
                             (2, 2, 2))]))
    write("fuzz_custom_animation_xml", "unsorted_duplicates.xml",
          doc("hop", [frame(20, (2, 0, 0), ident, (1, 1, 1)), frame(5, (1, 0, 0), ident, (1, 1, 1)),
                      frame(5, (9, 0, 0), ident, (3, 3, 3))]))
    write("fuzz_custom_animation_xml", "lower_case.xml",
          doc("spin", [frame(0, (0, 0, 0), ident, (1, 1, 1)).lower(), frame(3, (1, 1, 1), (1, 0, 0, 0), (1, 1, 1))],
              root="customanimation"))
    write("fuzz_custom_animation_xml", "unsafe_name.xml", doc("../escape", [frame(1, (0, 0, 0), ident, (1, 1, 1))]))
    write("fuzz_custom_animation_xml", "empty.xml", doc("", []))


# --- shader materials ------------------------------------------------------

def shader_materials():
    vert = "attribute vec4 inVertex;\nuniform mat4 bones[TRELVO_DEFINE_MAX_BONES];\nvoid main(){gl_Position=inVertex;}"
    frag = "void main(){gl_FragColor=vec4(1.0);}"

    def material(name, shaders, kind="solid"):
        return '<ShaderMaterial name="%s"><Type>%s</Type><Pass>%s</Pass></ShaderMaterial>' % (name, kind, shaders)

    def shader(element, flags=None, text=None, filename=None):
        attrs = (' flags="%s"' % flags if flags is not None else "") + (' filename="%s"' % filename if filename else "")
        return "<%s%s>%s</%s>" % (element, attrs, text or "", element)

    def doc(*materials, root="ShaderMaterials"):
        return "<%s>%s</%s>" % (root, "".join(materials), root)

    v, f = "VertexShader", "FragmentShader"
    write("fuzz_shader_materials", "plain.xml", doc(material("A", shader(v, None, vert) + shader(f, None, frag))))
    write("fuzz_shader_materials", "skinning.xml", doc(material("S", shader(v, "ForHardwareSkinning", vert) +
                                                                 shader(v, "hardwareskinningindependent", vert) +
                                                                 shader(f, "HardwareSkinningIndependent", frag),
                                                                 "transparent")))
    write("fuzz_shader_materials", "leftovers.xml", doc(material("L", shader(v, "forsoftwareskinning", vert) +
                                                                  shader(v, "forhardwareskinning", vert) +
                                                                  shader(f, "hardwareskinningindependent", frag) +
                                                                  shader(f, "forsoftwareskinning", frag))))
    write("fuzz_shader_materials", "files.xml", doc(material("F", shader(v, "x|y", filename="a.vert") +
                                                              '<FragmentShader filename="a.frag"/>'),
                                                     root="SHADERMATERIALS"))
    write("fuzz_shader_materials", "errors.xml", doc(material("D", shader(v, None, vert) + shader(f, None, frag)),
                                                      material("D", shader(v, "forhardwareskinning|forsoftwareskinning",
                                                                           vert) + shader(f, None, frag), "Solid")))
    write("fuzz_shader_materials", "cdata.xml", doc(material("C", shader(v, None, "<![CDATA[" + vert + "]]>") +
                                                              shader(f, None, "<![CDATA[if (1 < 2) {}]]>"))))


def terrain_inputs():
    # Three parameter bytes (format and smoothing, width, patch size and LODs), then the samples.
    ramp = bytes(range(0, 250, 10)) * 2
    write("fuzz_terrain_raw", "u8_width0", bytes([0x00, 0, 0x20]) + bytes((r * 9 + c) % 256 for r in range(9) for c in range(9)))
    write("fuzz_terrain_raw", "u16_signed_width5", bytes([0x09, 5, 0x19]) + struct.pack("<25h", *range(-1200, 1300, 100)))
    write("fuzz_terrain_raw", "f32_smooth", bytes([0x32, 4, 0x11]) + struct.pack("<16f", *[0.5 * i for i in range(16)]))
    write("fuzz_terrain_raw", "u32_patch9", bytes([0x02, 0, 0x20]) + struct.pack("<81I", *[i << 20 for i in range(81)]))
    write("fuzz_terrain_raw", "short_file", bytes([0x01, 100, 0x01]) + ramp)
    write("fuzz_terrain_raw", "bits7", bytes([0x05, 0, 0x08]) + ramp)
    write("fuzz_terrain_attributes", "scales.xml",
          "<attributes><string name=\"Name\" value=\"ground\"/><vector3d name=\"Scale\" value=\"2, 0.5, 0\"/>"
          "<vector3d name=\"Rotation\" value=\"0, 45, 0\"/><string name=\"Heightmap\" value=\"missing.png\"/>"
          "<float name=\"TextureScale1\" value=\"0\"/><float name=\"TextureScale2\" value=\"3\"/></attributes>")


def face_forest_inputs():
    # First byte: bit 0 selects the parameter file; otherwise the patch size is 1 + (byte >> 1) % 40.
    def node(leaf, threshold, rect1, rect2, pfg, offset, angles):
        return ("%d %d %d %g\n%d %d %d %d\n%d %d %d %d\n3 10 7 %g 0.5\n%g %g %g\n1 1 1\n%g %g %g\n1 1 1\n--\n"
                % ((0, 0 if leaf else 1, 1 if leaf else 0, threshold) + tuple(rect1) + tuple(rect2) + (pfg,)
                   + tuple(offset) + tuple(angles)))
    whole, left, right = (0, 0, 20, 20), (0, 0, 20, 10), (0, 10, 20, 10)
    voting = (node(False, -1, whole, whole, 1, (0, 0, 0), (0, 0, 0)) + node(False, 0, left, right, 1, (0, 0, 0), (0, 0, 0))
              + node(True, 0, whole, whole, 1, (10, 0, 90), (5, -5, 10)) + node(True, 0, whole, whole, 1, (-10, 0, 90), (5, -5, 10))
              + node(True, 0, whole, whole, 0, (0, 0, 0), (0, 0, 0)))
    patch20 = bytes([(19 << 1)])
    write("fuzz_face_forest", "voting_tree", patch20 + voting.encode())
    write("fuzz_face_forest", "no_final_newline", patch20 + voting.rstrip("\n").encode())
    write("fuzz_face_forest", "rect_outside", patch20 + voting.replace("0 10 20 10", "0 15 20 10", 1).encode())
    write("fuzz_face_forest", "small_patch", bytes([(3 << 1)]) + voting.encode())
    write("fuzz_face_forest", "params", b"\x01" + b"2 10 0.5\n1 2\n3 4\n5 6\n20 20\n0.1 0.2 0.3 synthetic\n0.7 8\n")
    write("fuzz_face_forest", "params_short_line5", b"\x01" + b"2 10 0.5\n1 2\n3 4\n5 6\n20\n0.1 0.2 0.3 x\n0.7 8\n")


# Every target the script makes seeds for; their folders are made anew.
TARGETS = ("fuzz_png", "fuzz_bmp", "fuzz_ppm", "fuzz_jpeg", "fuzz_gzip", "fuzz_zip", "fuzz_calibration",
           "fuzz_hand_eye_xml", "fuzz_tracking_config", "fuzz_xml_layer", "fuzz_xml_reader", "fuzz_obj_model", "fuzz_feature_map",
           "fuzz_attributes_xml", "fuzz_marker_config", "fuzz_marker_frames", "fuzz_observation_graph",
           "fuzz_code_config", "fuzz_code_frames", "fuzz_ocr_variables", "fuzz_bbf_tree", "fuzz_markerless_config", "fuzz_ml3d_config",
           "fuzz_vqa_ini", "fuzz_ftpoint_scan", "fuzz_scene_file", "fuzz_mesh_md2", "fuzz_mesh_ply", "fuzz_mesh_obj",
           "fuzz_scene_node_attributes", "fuzz_shader_materials", "fuzz_terrain_raw",
           "fuzz_terrain_attributes", "fuzz_custom_animation_xml", "fuzz_face_forest", "fuzz_content_documents",
           "fuzz_cache_header_store", "fuzz_dorv_calls", "fuzz_meshpress_models")

# Targets whose seeds are written by the library itself (tfbx files from its writer) and kept as committed;
# the createGeometry targets read the same inputs as the loader targets and keep copies of their seeds.
KEPT = ("fuzz_tfbx", "fuzz_billboard_light_text_attributes", "fuzz_geometry_obj", "fuzz_geometry_ply",
        "fuzz_geometry_md2", "fuzz_geometry_tfbx", "fuzz_movie", "fuzz_slam_map", "fuzz_scene_index")


def content_documents():
    t = "fuzz_content_documents"
    write(t, "results_objects.xml",
          "<Results Trackingurl='http://h/t.xml'><Apilevel>19</Apilevel><Dorv>run()</Dorv>"
          "<Object Id='a' Channel='3'><Title>T</Title><Location><Lat>1</Lat><Lon>2</Lon></Location>"
          "<Popup><Description>D</Description><Buttons><Button Id='b' Name='n'>v</Button></Buttons></Popup>"
          "<Assets3d><Model>m.obj</Model><Transform><Rotation Type='quaternion'><W>1</W></Rotation></Transform>"
          "<Properties><Screenanchor flags='4'>10</Screenanchor></Properties></Assets3d>"
          "<Parameters><Parameter Key='k'>v</Parameter></Parameters></Object>"
          "<SceneOptions><SceneOption key='fullscreen'>true</SceneOption></SceneOptions></Results>")
    write(t, "results_legacy.xml",
          "<Results><Apilevel>5</Apilevel><Poi Id='p' Cosid='2'><L>1,2,3</L><O>0,0,1</O><Mime-type>video/mp4</Mime-type>"
          "<Mainresource>http://h/v.mp4</Mainresource><Behaviours><Behaviour Type='click'><Length>1</Length>"
          "</Behaviour></Behaviours><Customizations><Customization><Type>dorv</Type><Value>x</Value>"
          "</Customization></Customizations></Poi></Results>")
    write(t, "channels.xml",
          "<Results Total='2'><Channel Id='1' Sponsored='true'><Name>A</Name><State>active</State></Channel>"
          "<Channel Id='2'><Ratings Value='2.5' Count='3'/></Channel></Results>")
    write(t, "account.xml", "<Account Id='u'><Channels><Channel Id='4'/></Channels></Account>")
    write(t, "ratings.xml", "<Ratings><Rating R_id='1'><Value>4</Value></Rating></Ratings>")


def cache_header_stores():
    t = "fuzz_cache_header_store"
    write(t, "both.xml", "<?xml version='1.0' encoding='UTF-8'?>\n<Headers><Header Key='ETag'>\"v1\"</Header>"
          "<Header Key='Last-Modified'>Wed, 21 Oct 2015 07:28:00 GMT</Header></Headers>")
    write(t, "etag_line.txt", "ETag: \"abc\"\r\n")
    write(t, "date_line.txt", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n")


def dorv_calls():
    t = "fuzz_dorv_calls"
    write(t, "ready_and_object.txt", "dorv://dorvready/?apilevel=18;dorv://object/settranslation/?id=a&transx=1;"
          "dorv://object/setrenderoption/?id=a&param=%5B5%2Ctrue%5D;")
    write(t, "scene.txt", "dorv://scene/addobject/?id=c&type=3d&model=m.obj&transx=1;"
          "dorv://scene/getid/?callbackid=7;dorv://scene/gesturehandler/?action=get&callbackid=g;"
          "dorv://scene/setseethroughcolor/?seethroughcolorx=0.5&seethroughcolory=-2&seethroughcolorz=1&"
          "seethroughcolorw=0")
    write(t, "camera.txt", "dorv://scene/startcamera/?callbackid=c&camera=%7B%22index%22%3A1%7D;"
          "dorv://scene/sensorcommand/?command=saveMap%3A%2Ftmp%2Fx&parameter=;"
          "dorv://scene/triggerservercall/?sendscreenshot=true&q=x")
    write(t, "media.txt", "dorv://media/sound/?action=PLAY&url=s.mp3;dorv://navigate/routeonmap/?lat=1&lng=2;"
          "dorv://beacon/isbeaconsupported/?callbackid=b;dorv://object/setcustomanimation/?id=a&name=n&"
          "animation=%7B%22keyframes%22%3A%5B%7B%7D%5D%7D")


def main():
    for target in TARGETS:
        shutil.rmtree(os.path.join(OUT, target), ignore_errors=True)
    for make in (pngs, bmps, ppms, jpegs, gzips, zips, texts, feature_maps, attribute_files, scene_files, marker_inputs,
                 observation_graphs, markers, codes, planar_inputs, ml3d_inputs, accelerator_inputs, mesh_inputs,
                 shader_materials, terrain_inputs, custom_animations, face_forest_inputs, content_documents,
                 cache_header_stores, dorv_calls, converter_inputs):
        make()
    missing = [t for t in TARGETS + KEPT if not os.listdir(os.path.join(OUT, t))]
    targets = sorted(f[:-4] for f in os.listdir(HERE) if f.startswith("fuzz_") and f.endswith(".cpp"))
    unknown = [t for t in targets if t not in TARGETS + KEPT]
    if missing or unknown:
        print("no seeds for: " + " ".join(missing + unknown), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
