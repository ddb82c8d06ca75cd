"""Field camera sight, written independently: reads a scene as JSON (camera,
polygons by group, standable cells with their floor heights) and writes the
hidden cells to the file named second as JSON [[column, row, group], ...]. Single precision is kept by
rounding every operation to a 32-bit float."""
import json
import math
import struct
import sys


def f(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def sub(p, q):
    return [f(p[i] - q[i]) for i in range(3)]


def dot(p, q):
    return f(f(f(p[0] * q[0]) + f(p[1] * q[1])) + f(p[2] * q[2]))


def cross(p, q):
    return [f(f(p[1] * q[2]) - f(p[2] * q[1])),
            f(f(p[2] * q[0]) - f(p[0] * q[2])),
            f(f(p[0] * q[1]) - f(p[1] * q[0]))]


def eye_offset(cam):
    pi, step = f(3.1415927), f(0.00048828125)
    p = f(f(cam["pitch"] * pi) * step)
    y = f(f(cam["yaw"] * pi) * step)
    sp, cp, sy, cy = f(math.sin(p)), f(math.cos(p)), f(math.sin(y)), f(math.cos(y))
    row1 = [f(-sp * sy), cp, f(-sp * cy)]
    row2 = [f(cp * sy), sp, f(cp * cy)]
    return [-f(f(cam["distance"] * row2[k]) + f(cam["lift"] * row1[k])) for k in range(3)]


def moller_trumbore(a, b, c, orig, end):
    e1, e2 = sub(b, a), sub(c, a)
    if not dot(sub(a, end), cross(e1, e2)) > 0:
        return None
    d = sub(end, orig)
    pvec = cross(d, e2)
    det = dot(e1, pvec)
    if abs(det) < f(1e-6):
        return None
    inv = f(1.0 / det)
    tvec = sub(orig, a)
    u = f(dot(tvec, pvec) * inv)
    if u < 0 or u > 1:
        return None
    qvec = cross(tvec, e1)
    v = f(dot(d, qvec) * inv)
    if v < 0 or f(u + v) > 1:
        return None
    t = f(dot(e2, qvec) * inv)
    return t if f(1e-4) < t < 1 else None


def main():
    scene = json.load(open(sys.argv[1]))
    eye = eye_offset(scene["camera"])
    tris = []
    for group, polygons in enumerate(scene["groups"]):
        for pts in polygons:
            pts = [[float(c) for c in p] for p in pts[:4]]
            if len(pts) >= 3:
                tris.append((pts[0], pts[1], pts[2], group))
            if len(pts) == 4:
                tris.append((pts[1], pts[3], pts[2], group))
    hidden = []
    for col, row, h in scene["cells"]:
        x, z = float(col * 32 - 2032), float(row * 32 - 2032)
        knight = [x, f(h - 80.0), z]
        camera = [f(x + eye[0]), f(h + eye[1]), f(z + eye[2])]
        best = None
        for a, b, c, group in tris:
            t = moller_trumbore(a, b, c, knight, camera)
            if t is not None and (best is None or t < best[0]):
                best = (t, group)
        if best is not None:
            hidden.append([col, row, best[1]])
    with open(sys.argv[2], "w") as out:
        out.write(json.dumps(hidden))


main()
