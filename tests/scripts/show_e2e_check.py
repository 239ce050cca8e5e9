#!/usr/bin/env python3
"""Helpers of show_e2e.sh.

picture SHOT.rgb W H LOGO.rgba LW LH
    The screen shows the 320 x 256 canvas scaled by a whole number and centred, black
    outside it, with the logo at rest at its place (twice its size, centred on the canvas
    under y 48: from x 160 - LW, which is 48 for the show's 112-pixel logo).
close WINDOW_ID
    Sends the window manager's close request (WM_DELETE_WINDOW) to the window.
"""
import ctypes
import ctypes.util
import sys


def placement(w, h):
    m = min(w / 320.0, h / 256.0)
    scale = int(m) if m >= 1 else m
    dw, dh = int(scale * 320), int(scale * 256)
    return scale, (w - dw) // 2, (h - dh) // 2, dw, dh


def picture(shot_path, w, h, logo_path, lw, lh):
    shot = open(shot_path, "rb").read()
    logo = open(logo_path, "rb").read()
    if len(shot) != w * h * 3 or len(logo) != lw * lh * 4:
        print("unexpected picture sizes")
        return 1
    scale, ox, oy, dw, dh = placement(w, h)

    def px(x, y):
        i = (y * w + x) * 3
        return shot[i], shot[i + 1], shot[i + 2]

    # black bars: every pixel outside the picture
    for y in range(0, h, 2):
        inside_rows = oy <= y < oy + dh
        for x in range(0, w, 2):
            if inside_rows and ox <= x < ox + dw:
                continue
            if px(x, y) != (0, 0, 0):
                print(f"not black outside the picture at {x},{y}: {px(x, y)}")
                return 1
    # whole-number scale with nearest filtering: every canvas pixel is a uniform block
    blocks = uniform = lit = 0
    for cy in range(0, 256, 3):
        for cx in range(0, 320, 3):
            x0, y0 = ox + cx * scale, oy + cy * scale
            first = px(x0, y0)
            blocks += 1
            if first != (0, 0, 0):
                lit += 1
            if all(px(x0 + i, y0 + j) == first for i in range(scale) for j in range(scale)):
                uniform += 1
    print(f"canvas {dw}x{dh} at {ox},{oy} (scale {scale}): {uniform}/{blocks} uniform blocks, {lit} lit")
    if uniform < blocks * 0.99:
        print("the canvas is not scaled by whole canvas pixels")
        return 1
    if lit < blocks * 0.02:
        print("the canvas is almost black")
        return 1
    # the logo: its opaque pixels at canvas (160 - lw + 2i, 48 + 2j)
    left = 160 - lw
    opaque = match = 0
    for j in range(lh):
        for i in range(lw):
            k = (j * lw + i) * 4
            if logo[k + 3] != 255:
                continue
            opaque += 1
            x = ox + (left + 2 * i) * scale + scale
            y = oy + (48 + 2 * j) * scale + scale
            got = px(x, y)
            if all(abs(got[c] - logo[k + c]) <= 8 for c in range(3)):
                match += 1
    print(f"logo: {match}/{opaque} opaque pixels in place")
    if opaque == 0 or match < opaque * 0.9:
        return 1
    return 0


def close(window_id):
    lib = ctypes.util.find_library("X11")
    if not lib:
        print("libX11 not found")
        return 1
    x = ctypes.CDLL(lib)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x.XOpenDisplay(None)
    if not display:
        print("cannot open the display")
        return 1
    ev = Event()
    ev.client.type = 33  # ClientMessage
    ev.client.window = int(window_id)
    ev.client.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    ev.client.format = 32
    ev.client.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    ev.client.data[1] = 0  # CurrentTime
    status = x.XSendEvent(display, int(window_id), 0, 0, ctypes.byref(ev))
    x.XFlush(display)
    x.XCloseDisplay(display)
    return 0 if status else 1


if __name__ == "__main__":
    if len(sys.argv) == 8 and sys.argv[1] == "picture":
        a = sys.argv
        sys.exit(picture(a[2], int(a[3]), int(a[4]), a[5], int(a[6]), int(a[7])))
    if len(sys.argv) == 3 and sys.argv[1] == "close":
        sys.exit(close(sys.argv[2]))
    print(__doc__)
    sys.exit(2)
