#!/usr/bin/env python3
"""Draws the interface kit's own artwork into Resources/Images.

Vector glyphs are written as SVG (Qt renders them at any size); the load-failure animation is rasterized here
(a small signed-distance renderer with supersampling) and assembled into LoadFailed.gif with ImageMagick.
Every picture is ours, drawn from the shapes below. Run again after changing a shape:

    tools/artwork/make-artwork.py
"""
import math
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "Resources", "Images")

WARM = "#E8A87C"
INK = "#000000"  # tinted glyphs: only their alpha counts


def svg(name, width, height, body):
    text = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n{body}\n</svg>\n')
    with open(os.path.join(OUT, name + ".svg"), "w") as f:
        f.write(text)


def stroke(color, width, extra=""):
    return (f'fill="none" stroke="{color}" stroke-width="{width}" stroke-linecap="round" '
            f'stroke-linejoin="round" {extra}')


def vector_artwork():
    # The loading indicator's picture glyph: a framed landscape, 64 × 42.
    svg("FocusSweepImage", 64, 42, "\n".join([
        f'<rect x="2" y="2" width="60" height="38" rx="7" {stroke("#D9D2CB", 2.4)}/>',
        f'<circle cx="45" cy="13.5" r="4.2" fill="{WARM}"/>',
        f'<path d="M8 33 L22 19.5 L31 28 L38 22 L56 35" {stroke("#D9D2CB", 2.4)}/>',
    ]))
    # The four corner marks of the indicator, 18 × 18: an L open towards the centre.
    corners = {
        "FocusSweepCornerTL": "M2 14 L2 6 Q2 2 6 2 L14 2",
        "FocusSweepCornerTR": "M4 2 L12 2 Q16 2 16 6 L16 14",
        "FocusSweepCornerBL": "M2 4 L2 12 Q2 16 6 16 L14 16",
        "FocusSweepCornerBR": "M4 16 L12 16 Q16 16 16 12 L16 4",
    }
    for name, path in corners.items():
        svg(name, 18, 18, f'<path d="{path}" {stroke(WARM, 2.2)}/>')
    # Toast badge icons, 18 × 18, used as masks.
    svg("ToastCheck", 18, 18, f'<path d="M3.5 9.5 L7.3 13.2 L14.6 4.9" {stroke(INK, 2.2)}/>')
    svg("ToastCopy", 18, 18, "\n".join([
        f'<rect x="6.2" y="6.2" width="9.3" height="9.3" rx="2.2" {stroke(INK, 1.7)}/>',
        f'<path d="M11.8 3.8 L11.8 3.6 Q11.8 2.5 10.7 2.5 L4.2 2.5 Q2.5 2.5 2.5 4.2 L2.5 10.7 Q2.5 11.8 3.6 11.8 '
        f'L3.8 11.8" {stroke(INK, 1.7)}/>',
    ]))
    svg("ToastWarning", 18, 18, "\n".join([
        '<path fill-rule="evenodd" fill="#000" d="M7.6 2.6 Q9 0.4 10.4 2.6 L16.6 13.7 Q17.8 16 15.2 16 '
        'L2.8 16 Q0.2 16 1.4 13.7 Z M8.1 6.2 L9.9 6.2 L9.6 11 L8.4 11 Z M9 12.3 A1.05 1.05 0 1 0 9 14.4 '
        'A1.05 1.05 0 1 0 9 12.3 Z"/>',
    ]))
    # The disclosure chevron of widget menu rows, 12 × 12.
    svg("WidgetMenuChevron", 12, 12, f'<path d="M4.5 2.5 L8 6 L4.5 9.5" {stroke(INK, 1.6)}/>')
    # The list windows' glyphs, 24 × 24 masks.
    glyphs = {
        "HistorySearch": f'<circle cx="10.5" cy="10.5" r="6" {stroke(INK, 2)}/>'
                         f'<path d="M15 15 L20 20" {stroke(INK, 2.2)}/>',
        "HistoryClose": '<path fill-rule="evenodd" fill="#000" d="M12 2 A10 10 0 1 0 12 22 A10 10 0 1 0 12 2 Z '
                        'M8.2 9.6 L9.6 8.2 L12 10.6 L14.4 8.2 L15.8 9.6 L13.4 12 L15.8 14.4 L14.4 15.8 L12 13.4 '
                        'L9.6 15.8 L8.2 14.4 L10.6 12 Z"/>',
        "HistoryFocus": f'<path d="M3 8 L3 5 Q3 3 5 3 L8 3 M16 3 L19 3 Q21 3 21 5 L21 8 M21 16 L21 19 Q21 21 19 21 '
                        f'L16 21 M8 21 L5 21 Q3 21 3 19 L3 16" {stroke(INK, 2)}/>'
                        f'<circle cx="12" cy="12" r="3.2" fill="#000"/>',
        "HistoryFolder": f'<path d="M3 7 Q3 5 5 5 L9.5 5 L11.5 7.5 L19 7.5 Q21 7.5 21 9.5 L21 17.5 Q21 19.5 19 19.5 '
                         f'L5 19.5 Q3 19.5 3 17.5 Z" {stroke(INK, 2)}/>',
        "HistoryClear": f'<path d="M4.5 6.5 L19.5 6.5 M9.5 6.5 L9.5 4.5 Q9.5 3.5 10.5 3.5 L13.5 3.5 Q14.5 3.5 14.5 '
                        f'4.5 L14.5 6.5 M6.5 6.5 L7.4 19 Q7.5 20.5 9 20.5 L15 20.5 Q16.5 20.5 16.6 19 L17.5 6.5 '
                        f'M10.3 10.5 L10.6 16.5 M13.7 10.5 L13.4 16.5" {stroke(INK, 1.8)}/>',
        "HistoryPlay": '<path fill="#000" d="M8 5.2 Q8 3.9 9.1 4.6 L19.2 11.1 Q20.2 11.8 19.2 12.5 L9.1 19 '
                       'Q8 19.7 8 18.4 Z"/>',
        "HistoryFile": f'<path d="M6 3.5 L13.5 3.5 L18.5 8.5 L18.5 19 Q18.5 20.5 17 20.5 L7 20.5 Q5.5 20.5 5.5 19 '
                       f'L5.5 4.5 Q5.5 3.5 6.5 3.5 M13.5 3.5 L13.5 8.5 L18.5 8.5" {stroke(INK, 1.8)}/>',
    }
    for name, body in glyphs.items():
        svg(name, 24, 24, body)
    # The settings window's toolbar and tab glyphs, and the symbols of the home and onboarding windows
    # (a picture, a film strip, documents, a globe, a folder, arrows), 24 × 24 masks.
    symbols = {
        "PrefsIconSettings": f'<circle cx="12" cy="12" r="3.2" {stroke(INK, 1.8)}/>'
                             f'<path d="M12 2.8 L12 5.2 M12 18.8 L12 21.2 M2.8 12 L5.2 12 M18.8 12 L21.2 12 '
                             f'M5.5 5.5 L7.2 7.2 M16.8 16.8 L18.5 18.5 M5.5 18.5 L7.2 16.8 M16.8 7.2 L18.5 5.5" '
                             f'{stroke(INK, 1.8)}/><circle cx="12" cy="12" r="6.6" {stroke(INK, 1.8)}/>',
        "PrefsIconGrid": f'<rect x="4" y="4" width="6.5" height="6.5" rx="1.6" {stroke(INK, 1.8)}/>'
                         f'<rect x="13.5" y="4" width="6.5" height="6.5" rx="1.6" {stroke(INK, 1.8)}/>'
                         f'<rect x="4" y="13.5" width="6.5" height="6.5" rx="1.6" {stroke(INK, 1.8)}/>'
                         f'<rect x="13.5" y="13.5" width="6.5" height="6.5" rx="1.6" {stroke(INK, 1.8)}/>',
        "PrefsIconShield": f'<path d="M12 3 L19 5.8 L19 11.5 Q19 17.5 12 21 Q5 17.5 5 11.5 L5 5.8 Z" '
                           f'{stroke(INK, 1.8)}/><path d="M9 12 L11.2 14.2 L15.2 9.8" {stroke(INK, 1.8)}/>',
        "PrefsIconInfo": f'<circle cx="12" cy="12" r="8.8" {stroke(INK, 1.8)}/>'
                         f'<path d="M12 11 L12 16.5" {stroke(INK, 2)}/><circle cx="12" cy="7.7" r="1.2" fill="#000"/>',
        "photo": f'<rect x="3" y="5" width="18" height="14" rx="2.6" {stroke(INK, 1.8)}/>'
                 f'<circle cx="15.8" cy="9.6" r="1.7" fill="#000"/>'
                 f'<path d="M4.5 17 L9.5 12 L13 15.2 L15.2 13.2 L19.5 17" {stroke(INK, 1.8)}/>',
        "film": f'<rect x="4" y="3.5" width="16" height="17" rx="2.2" {stroke(INK, 1.8)}/>'
                f'<path d="M8 3.5 L8 20.5 M16 3.5 L16 20.5 M4 8 L8 8 M4 12 L8 12 M4 16 L8 16 M16 8 L20 8 '
                f'M16 12 L20 12 M16 16 L20 16" {stroke(INK, 1.5)}/>',
        "doc": f'<path d="M6.5 3.5 L13.5 3.5 L18.5 8.5 L18.5 19 Q18.5 20.5 17 20.5 L7 20.5 Q5.5 20.5 5.5 19 '
               f'L5.5 4.5 Q5.5 3.5 6.5 3.5 M13.5 3.5 L13.5 8.5 L18.5 8.5" {stroke(INK, 1.8)}/>',
        "doc.text": f'<path d="M6.5 3.5 L13.5 3.5 L18.5 8.5 L18.5 19 Q18.5 20.5 17 20.5 L7 20.5 Q5.5 20.5 5.5 19 '
                    f'L5.5 4.5 Q5.5 3.5 6.5 3.5 M13.5 3.5 L13.5 8.5 L18.5 8.5 M8.5 12 L15.5 12 M8.5 15 L15.5 15 '
                    f'M8.5 18 L13 18" {stroke(INK, 1.6)}/>',
        "doc.richtext": f'<path d="M6.5 3.5 L13.5 3.5 L18.5 8.5 L18.5 19 Q18.5 20.5 17 20.5 L7 20.5 Q5.5 20.5 5.5 '
                        f'19 L5.5 4.5 Q5.5 3.5 6.5 3.5 M13.5 3.5 L13.5 8.5 L18.5 8.5" {stroke(INK, 1.6)}/>'
                        f'<rect x="8.3" y="11" width="4.2" height="4.2" rx="0.8" fill="#000"/>'
                        f'<path d="M14 12 L15.8 12 M14 14.5 L15.8 14.5 M8.5 18 L15.8 18" {stroke(INK, 1.5)}/>',
        "globe": f'<circle cx="12" cy="12" r="8.8" {stroke(INK, 1.7)}/>'
                 f'<ellipse cx="12" cy="12" rx="3.8" ry="8.8" {stroke(INK, 1.5)}/>'
                 f'<path d="M3.5 9 L20.5 9 M3.5 15 L20.5 15" {stroke(INK, 1.5)}/>',
        "folder": f'<path d="M3 7 Q3 5 5 5 L9.5 5 L11.5 7.5 L19 7.5 Q21 7.5 21 9.5 L21 17.5 Q21 19.5 19 19.5 '
                  f'L5 19.5 Q3 19.5 3 17.5 Z" {stroke(INK, 1.8)}/>',
        "chevron.left": f'<path d="M14.5 5.5 L8 12 L14.5 18.5" {stroke(INK, 2.2)}/>',
        "chevron.right": f'<path d="M9.5 5.5 L16 12 L9.5 18.5" {stroke(INK, 2.2)}/>',
        # The text-result panel's Copy button: two overlapping sheets (copy) and a check mark (copied).
        "doc.on.doc": f'<rect x="8" y="7.5" width="11.5" height="14" rx="2.5" {stroke(INK, 1.8)}/>'
                      f'<path d="M16 4.6 Q15.6 2.5 13.5 2.5 L6.5 2.5 Q4.5 2.5 4.5 4.5 L4.5 15 Q4.5 17 6 17.3" '
                      f'{stroke(INK, 1.8)}/>',
        "checkmark": f'<path d="M4.5 12.8 L9.6 17.8 L19.5 6.5" {stroke(INK, 2.4)}/>',
    }
    for name, body in symbols.items():
        svg(name, 24, 24, body)


# --- The load-failure animation -------------------------------------------------------------------------

W, H = 96, 80
BACKDROP = (17, 17, 20)  # edges are blended against the dark surfaces the mark sits on
FRAME = (170, 164, 160)
FAILURE = (241, 139, 134)
SAMPLES = 3


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def rrect_dist(px, py, cx, cy, hw, hh, r):
    qx, qy = abs(px - cx) - hw + r, abs(py - cy) - hh + r
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def picture_shapes(shift):
    """Strokes of the framed picture, split along a crack; `shift` pulls the halves apart."""
    frame = []
    # The frame: a rounded rectangle outline.
    frame.append(("rrect", (48, 38, 28, 20, 6), 2.6))
    frame.append(("seg", (28, 50, 40, 37), 2.6))
    frame.append(("seg", (40, 37, 48, 45), 2.6))
    frame.append(("seg", (48, 45, 55, 39), 2.6))
    frame.append(("seg", (55, 39, 68, 52), 2.6))
    frame.append(("disc", (60, 28, 3.6), 0))
    return frame


CRACK = [(62, 16), (53, 31), (58, 36), (44, 50), (49, 55), (40, 62)]


def side_of_crack(x, y):
    # Which half of the picture a point lies in: left of the crack polyline (by its mean direction) or right.
    (ax, ay), (bx, by) = CRACK[0], CRACK[-1]
    return (bx - ax) * (y - ay) - (by - ay) * (x - ax) > 0


def coverage_picture(x, y, shift, alpha):
    # Sample the picture with its two halves moved apart by `shift` along the crack's normal.
    left = side_of_crack(x, y)
    sx = x + (shift if left else -shift) * 0.8
    sy = y + (shift if left else -shift) * 0.5
    best = 0.0
    for kind, args, width in picture_shapes(shift):
        if kind == "rrect":
            d = abs(rrect_dist(sx, sy, *args)) - width / 2
        elif kind == "seg":
            d = seg_dist(sx, sy, *args) - width / 2
        else:
            cx, cy, r = args
            d = math.hypot(sx - cx, sy - cy) - r
        if d <= 0:
            best = 1.0
            break
    return best * alpha


def coverage_crack(x, y, progress):
    total = sum(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(CRACK, CRACK[1:]))
    remaining = total * progress
    for a, b in zip(CRACK, CRACK[1:]):
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        if remaining <= 0:
            break
        t = min(1.0, remaining / length)
        end = (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)
        if seg_dist(x, y, a[0], a[1], end[0], end[1]) <= 1.4:
            return 1.0
        remaining -= length
    return 0.0


def coverage_badge(x, y, scale):
    if scale <= 0:
        return 0.0, 0.0
    cx, cy, r = 72, 60, 11 * scale
    d = math.hypot(x - cx, y - cy)
    if d > r:
        return 0.0, 0.0
    # The exclamation mark, cut out of the disc.
    mark = seg_dist(x, y, cx, cy - 5.5 * scale, cx, cy + 1.2 * scale) <= 1.5 * scale or \
        math.hypot(x - cx, y - (cy + 5 * scale)) <= 1.5 * scale
    return (0.0, 1.0) if mark else (1.0, 0.0)


def render_frame(frame):
    # Timeline (frames at 0.1 s): the picture appears, the crack runs through it, the halves part, the badge pops.
    picture_alpha = min(1.0, frame / 3)
    crack = max(0.0, min(1.0, (frame - 3) / 4))
    shift = 0.0 if frame < 7 else min(1.6, (frame - 7) * 0.8)
    pops = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0.6, 1.15, 1.0]
    badge = pops[frame] if frame < len(pops) else 1.0
    pixels = bytearray()
    for py in range(H):
        for px in range(W):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    disc, hole = coverage_badge(x, y, badge)
                    if disc:
                        color, alpha = FAILURE, 1.0
                    elif hole:
                        color, alpha = (0, 0, 0), 0.0
                    elif coverage_crack(x, y, crack):
                        color, alpha = FAILURE, 1.0
                    else:
                        alpha = coverage_picture(x, y, shift, picture_alpha)
                        color = FRAME
                    r += color[0] * alpha
                    g += color[1] * alpha
                    b += color[2] * alpha
                    a += alpha
            n = SAMPLES * SAMPLES
            coverage = a / n
            if coverage < 0.35:
                pixels += bytes((0, 0, 0, 0))
                continue
            # GIF has one-bit transparency: blend the edge with the dark backdrop.
            col = [c / a for c in (r, g, b)]
            out = [round(c * coverage + bd * (1 - coverage)) for c, bd in zip(col, BACKDROP)]
            pixels += bytes((out[0], out[1], out[2], 255))
    return pixels


def load_failed_gif():
    frames = 22
    with tempfile.TemporaryDirectory() as folder:
        names = []
        for i in range(frames):
            data = render_frame(i)
            name = os.path.join(folder, f"frame{i:02d}.pam")
            with open(name, "wb") as f:
                f.write(f"P7\nWIDTH {W}\nHEIGHT {H}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n".encode())
                f.write(data)
            names.append(name)
        # Hold the last frame, then loop.
        command = ["convert", "-dispose", "Background", "-loop", "0"]
        for i, name in enumerate(names):
            command += ["-delay", "180" if i == frames - 1 else "8", name]
        command += [os.path.join(OUT, "LoadFailed.gif")]
        subprocess.run(command, check=True)


def inspector_toolbar_artwork():
    # The image inspector's toolbar tiles, 24 × 24, drawn as masks (tinted when shown).
    svg("ToolbarFocus", 24, 24, "\n".join([
        f'<rect x="3.5" y="5" width="17" height="14" rx="2.6" {stroke(INK, 1.5)}/>',
        f'<circle cx="15.6" cy="9.6" r="1.6" fill="{INK}"/>',
        f'<path d="M4.5 17 L9.5 12 L13 15.3 L15.2 13.4 L19.5 17.2" {stroke(INK, 1.5)}/>',
    ]))
    svg("ToolbarCompare", 24, 24, "\n".join([
        f'<rect x="3" y="5" width="18" height="14" rx="2.6" {stroke(INK, 1.5)}/>',
        f'<path d="M12 5 L12 19" {stroke(INK, 1.5)}/>',
        f'<path d="M6 14.5 L8.2 11.5 L10 13.6" {stroke(INK, 1.3)}/>',
        f'<path d="M14 14.5 L16.2 11.5 L18 13.6" {stroke(INK, 1.3)}/>',
    ]))
    svg("ToolbarSlider", 24, 24, "\n".join([
        f'<rect x="3" y="5" width="18" height="14" rx="2.6" {stroke(INK, 1.5)}/>',
        f'<path d="M13.5 3 L13.5 21" {stroke(INK, 1.5)}/>',
        f'<path d="M3.8 6 L13.5 6 L13.5 18 L3.8 18 Z" fill="{INK}" fill-opacity="0.35"/>',
        f'<path d="M10.8 12 L8.8 10.4 M10.8 12 L8.8 13.6 M16.2 12 L18.2 10.4 M16.2 12 L18.2 13.6" '
        f'{stroke(INK, 1.2)}/>',
    ]))
    svg("ToolbarCapture", 24, 24, "\n".join([
        f'<path d="M7 3 L7 17 L21 17" {stroke(INK, 1.5)}/>',
        f'<path d="M3 7 L17 7 L17 21" {stroke(INK, 1.5)}/>',
    ]))
    svg("ToolbarGrid", 24, 24, "\n".join(
        f'<rect x="{x}" y="{y}" width="7" height="7" rx="1.8" {stroke(INK, 1.5)}/>'
        for x in (4, 13) for y in (4, 13)))
    # The "More" button's three dots.
    svg("ellipsis", 24, 24, "\n".join(
        f'<circle cx="{x}" cy="12" r="1.7" fill="{INK}"/>' for x in (6, 12, 18)))


# --- The task center's and the widget market's glyphs ------------------------------------------------------
def task_center_artwork():
    # 24 × 24 masks, tinted when drawn: refresh (a circular arrow), retry (the arrow turning back), cancel (a
    # stop square in a ring), the empty task list (a checked list) and the market's sort order (two arrows).
    glyphs = {
        "TaskIconRefresh": f'<path d="M19.2 12 A7.2 7.2 0 1 1 16.9 6.7" {stroke(INK, 2)}/>'
                           f'<path d="M17.6 2.9 L17.4 7.3 L13 7.1" {stroke(INK, 2)}/>',
        "TaskIconRetry": f'<path d="M4.8 12 A7.2 7.2 0 1 0 7.1 6.7" {stroke(INK, 2)}/>'
                         f'<path d="M6.4 2.9 L6.6 7.3 L11 7.1" {stroke(INK, 2)}/>',
        "TaskIconCancel": f'<circle cx="12" cy="12" r="8.6" {stroke(INK, 1.8)}/>'
                          f'<rect x="8.8" y="8.8" width="6.4" height="6.4" rx="1.3" fill="{INK}"/>',
        "TaskIconTasks": f'<rect x="3.5" y="3.5" width="17" height="17" rx="3.4" {stroke(INK, 1.7)}/>'
                         f'<path d="M7 8.6 L8.4 10 L10.8 7.5 M7 14.6 L8.4 16 L10.8 13.5" {stroke(INK, 1.6)}/>'
                         f'<path d="M13.2 9 L17 9 M13.2 15 L17 15" {stroke(INK, 1.6)}/>',
        "MarketIconSort": f'<path d="M8 19 L8 5 M4.5 8.5 L8 5 L11.5 8.5" {stroke(INK, 1.9)}/>'
                          f'<path d="M16 5 L16 19 M12.5 15.5 L16 19 L19.5 15.5" {stroke(INK, 1.9)}/>',
    }
    for name, body in glyphs.items():
        svg(name, 24, 24, body)


# --- The widget market --------------------------------------------------------------------------------------

def market_artwork():
    # The detail page's back arrow, drawn pointing forward (the page turns it), and the loading glyph: an open
    # ring with a rounded head, 24 × 24 masks.
    svg("MarketIconBack", 24, 24, f'<path d="M4.5 12 L19 12 M13 6 L19 12 L13 18" {stroke(INK, 2.2)}/>')
    svg("MarketIconLoading", 24, 24, "\n".join([
        f'<circle cx="12" cy="12" r="8.5" {stroke(INK, 2.4)} stroke-opacity="0.25"/>',
        f'<path d="M12 3.5 A8.5 8.5 0 0 1 20.5 12" {stroke(INK, 2.4)}/>',
    ]))
def inspector_tools_artwork():
    # The image information panel's close button.
    svg("xmark", 24, 24, f'<path d="M6.5 6.5 L17.5 17.5 M17.5 6.5 L6.5 17.5" {stroke(INK, 2.2)}/>')
def video_window_artwork():
    # The video window's toolbar and transport icons, 24 × 24 masks, and the symbols its buttons start with.
    svg("VideoInspectCapture", 24, 24, "\n".join([
        f'<path d="M4 8.5 L4 6 Q4 4.5 5.5 4.5 L8 4.5 M16 4.5 L18.5 4.5 Q20 4.5 20 6 L20 8.5 '
        f'M20 15.5 L20 18 Q20 19.5 18.5 19.5 L16 19.5 M8 19.5 L5.5 19.5 Q4 19.5 4 18 L4 15.5" {stroke(INK, 1.5)}/>',
        f'<circle cx="12" cy="12" r="3.2" {stroke(INK, 1.5)}/>',
    ]))
    svg("VideoInspectFocus", 24, 24, "\n".join([
        f'<rect x="3" y="5" width="18" height="14" rx="2.6" {stroke(INK, 1.5)}/>',
        f'<path d="M10 9 L15 12 L10 15 Z" fill="{INK}"/>',
    ]))
    svg("VideoInspectMore", 24, 24, "\n".join(
        f'<circle cx="{x}" cy="12" r="1.7" fill="{INK}"/>' for x in (6, 12, 18)))
    svg("VideoInspectPause", 24, 24, "\n".join(
        f'<rect x="{x}" y="5" width="4" height="14" rx="1.2" fill="{INK}"/>' for x in (7, 13)))
    svg("play.fill", 24, 24, f'<path d="M7.5 4.8 Q7.5 3.9 8.3 4.4 L19 11.2 Q19.7 12 19 12.8 L8.3 19.6 '
        f'Q7.5 20.1 7.5 19.2 Z" fill="{INK}"/>')
    svg("play.rectangle", 24, 24, "\n".join([
        f'<rect x="3" y="5" width="18" height="14" rx="2.6" {stroke(INK, 1.5)}/>',
        f'<path d="M10 9 L15 12 L10 15 Z" fill="{INK}"/>',
    ]))
    svg("rectangle.split.2x1", 24, 24, "\n".join([
        f'<rect x="3" y="5" width="18" height="14" rx="2.6" {stroke(INK, 1.5)}/>',
        f'<path d="M12 5 L12 19" {stroke(INK, 1.5)}/>',
    ]))
    svg("camera", 24, 24, "\n".join([
        f'<path d="M4 8 Q4 6.5 5.5 6.5 L8 6.5 L9.5 4.5 L14.5 4.5 L16 6.5 L18.5 6.5 Q20 6.5 20 8 L20 17.5 '
        f'Q20 19 18.5 19 L5.5 19 Q4 19 4 17.5 Z" {stroke(INK, 1.5)}/>',
        f'<circle cx="12" cy="12.5" r="3.4" {stroke(INK, 1.5)}/>',
    ]))
    svg("square.grid.2x2", 24, 24, "\n".join(
        f'<rect x="{x}" y="{y}" width="7" height="7" rx="1.8" {stroke(INK, 1.5)}/>'
        for x in (4, 13) for y in (4, 13)))


# --- The quick-preview panel's symbols ---------------------------------------------------------------------
def preview_panel_artwork():
    # Masks, 24 × 24, tinted where shown: download, downloaded (reveal) and download failed.
    svg("arrow.down.circle.fill", 24, 24, "\n".join([
        '<path fill-rule="evenodd" fill="#000" d="M12 2 A10 10 0 1 0 12 22 A10 10 0 1 0 12 2 Z '
        'M11 6.5 L13 6.5 L13 13.6 L15.6 11 L17 12.4 L12 17.4 L7 12.4 L8.4 11 L11 13.6 Z"/>',
    ]))
    svg("folder.fill", 24, 24, '<path fill="#000" d="M3 6.5 Q3 4.5 5 4.5 L9.3 4.5 L11.3 6.7 L19 6.7 '
        'Q21 6.7 21 8.7 L21 17.5 Q21 19.5 19 19.5 L5 19.5 Q3 19.5 3 17.5 Z"/>')
    svg("exclamationmark.circle.fill", 24, 24, "\n".join([
        '<path fill-rule="evenodd" fill="#000" d="M12 2 A10 10 0 1 0 12 22 A10 10 0 1 0 12 2 Z '
        'M10.9 6.5 L13.1 6.5 L12.8 13.8 L11.2 13.8 Z M12 15.4 A1.35 1.35 0 1 0 12 18.1 A1.35 1.35 0 1 0 12 15.4 Z"/>',
    ]))


def main():
    os.makedirs(OUT, exist_ok=True)
    vector_artwork()
    inspector_toolbar_artwork()
    task_center_artwork()
    market_artwork()
    inspector_tools_artwork()
    video_window_artwork()
    preview_panel_artwork()
    if "--vectors-only" not in sys.argv:
        load_failed_gif()
    print("artwork written to", OUT)


if __name__ == "__main__":
    main()
