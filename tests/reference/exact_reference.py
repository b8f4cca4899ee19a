#!/usr/bin/python3
"""Reference figures for the exact Roche geometry, computed at high precision.

Independent of the C++ code on purpose: the plain potential (no regrouping) evaluated with
mpmath at 40 digits, Lagrangian points by bisection on dOmega/dx in x itself, surface
radii by a bisection-guarded Newton iteration along each ray, and volumes and areas by mpmath's
tanh-sinh quadrature (nested, adaptive in degree) rather than Gauss-Legendre.

Regenerate (about half an hour on six cores; CI never runs it):

    /usr/bin/python3 tests/reference/exact_reference.py > tests/reference/exact_reference.csv

Output: CSV lines  kind,q,star,parameter,name,value  where kind is points, lobe, side or
contact; parameter is the side radius given (side) or the fill-out (contact), else 0; values
carry 20 significant digits. quadrature_error is tanh-sinh's own relative error estimate for
that case's volumes and areas, which the tests allow beside the code's. The side radii given are doubles, printed exactly enough to be
read back to the same double.
"""

import multiprocessing
import sys

import mpmath as mp

DPS = 28  # roots and potentials
QUAD_DPS = 15  # quadrature: a little beyond double, and tanh-sinh stays quick
mp.mp.dps = DPS

# Every third decade from 1e-11 to 1, and 0.3; the harder cases at a few of them.
MASS_RATIOS = ["1e-11", "1e-8", "1e-5", "1e-3", "0.3", "1"]
SIDE_FRACTIONS = {"0.9": MASS_RATIOS, "0.999": ["1e-11", "1"]}
FILL_OUTS = {"0.5": MASS_RATIOS, "1": MASS_RATIOS, "0.02": ["0.3"]}


def omega(q, x, y, z):
    r1 = mp.sqrt(x * x + y * y + z * z)
    r2 = mp.sqrt((1 - x) ** 2 + y * y + z * z)
    return 1 / r1 + q * (1 / r2 - x) + (q + 1) / 2 * (x * x + y * y)


def gradient(q, x, y, z):
    r1 = mp.sqrt(x * x + y * y + z * z)
    r2 = mp.sqrt((1 - x) ** 2 + y * y + z * z)
    a, b = 1 / r1 ** 3, q / r2 ** 3
    return (-a * x + b * (1 - x) - q + (1 + q) * x,
            -a * y - b * y + (1 + q) * y,
            -a * z - b * z)


def dx_omega(q, x):
    return gradient(q, x, mp.mpf(0), mp.mpf(0))[0]


def bisect(f, lo, hi):
    """Root of f between lo and hi (opposite signs) by plain bisection, to the working precision."""
    f_lo = f(lo)
    for _ in range(4 * mp.mp.prec):
        mid = (lo + hi) / 2
        if mid == lo or mid == hi:
            break
        f_mid = f(mid)
        if (f_mid > 0) == (f_lo > 0):
            lo, f_lo = mid, f_mid
        else:
            hi = mid
    return (lo + hi) / 2


def lagrange(q):
    # dOmega/dx on the axis is monotone between the singularities at 0 and 1.
    f = lambda x: dx_omega(q, x)
    tiny = mp.mpf(10) ** -20
    return (bisect(f, tiny, 1 - tiny), bisect(f, 1 + tiny, mp.mpf(3)),
            bisect(f, mp.mpf(-3), -tiny))


class Star:
    """Rays from a point `origin` along the axis from the star's centre toward its companion."""

    def __init__(self, q, star, target, cap, plane, origin=0):
        self.q, self.star, self.target, self.cap, self.plane = q, star, target, cap, plane
        self.sign = 1 if star == 1 else -1
        self.cx = (mp.mpf(0) if star == 1 else mp.mpf(1)) + self.sign * mp.mpf(origin)
        self.last = None  # the previous root, the next ray's first guess

    def point(self, r, ct, st, cp, sp):
        return (self.cx + self.sign * r * ct, r * st * cp, r * st * sp)

    def ray(self, ct, st, cp, sp):
        """First crossing of the surface from the centre: (r, |grad| / |d/dr|)."""
        with mp.workdps(DPS):
            return self._ray(mp.mpf(ct), mp.mpf(st), mp.mpf(cp), mp.mpf(sp))

    def _ray(self, ct, st, cp, sp):
        q = self.q
        hi = self.cap
        if self.plane is not None and ct > 0:
            hi = min(hi, self.plane / ct)
        lo = mp.mpf(0)
        nx, ny, nz = self.sign * ct, st * cp, st * sp
        f_hi = omega(q, *self.point(hi, ct, st, cp, sp)) - self.target
        if f_hi >= 0:
            return hi, mp.mpf(1)  # only at rays within rounding of L1, where sin(theta) ~ 0
        r = self.last if self.last is not None and lo < self.last < hi else hi / 2
        for _ in range(400):
            p = self.point(r, ct, st, cp, sp)
            f = omega(q, *p) - self.target
            g = gradient(q, *p)
            slope = g[0] * nx + g[1] * ny + g[2] * nz
            if f > 0:
                lo = r
            else:
                hi = r
            nxt = r - f / slope if slope < 0 else None
            if nxt is None or not (lo < nxt < hi):
                nxt = (lo + hi) / 2
            step = abs(nxt - r)
            r = nxt
            if step < mp.mpf(10) ** (-(DPS - 6)) * r:
                break
        self.last = r
        p = self.point(r, ct, st, cp, sp)
        g = gradient(q, *p)
        slope = g[0] * nx + g[1] * ny + g[2] * nz
        return r, mp.sqrt(g[0] ** 2 + g[1] ** 2 + g[2] ** 2) / abs(slope)


def axis_radius(q, star, target, toward, cap):
    s = Star(q, star, target, cap, None)
    ct = mp.mpf(1) if toward else mp.mpf(-1)
    return s.ray(ct, mp.mpf(0), mp.mpf(1), mp.mpf(0))[0]


def splits(a, b, front, back):
    """Points that split [a, b] geometrically toward the ends that have features, so that
    tanh-sinh, which crowds its nodes toward every end, resolves them at a low degree."""
    length = b - a
    points = [a]
    if front:
        points += [a + length * mp.mpf(10) ** -k for k in (5, 4, 3, 2, 1)]
    if back:
        points += [b - length * mp.mpf(10) ** -k for k in (1, 2, 3, 4, 5)]
    return points + [b]


def surface_integrals(s, theta_front, scale, ridge, graded):
    """Volume and area over phi in [0, pi/2] (times 4), theta from theta_front(phi) to pi, each
    in units of scale so that the quadrature's absolute tolerance is a relative one. ridge:
    star 1 near the corotation radius, with a narrow ridge along the orbital plane (phi = 0);
    graded: narrow features at the ends in theta (necks, cones, the dividing circle)."""
    cache = {}
    worst = [mp.mpf(0)]

    def root(theta, phi):
        key = (theta, phi)
        if key not in cache:
            cache[key] = s.ray(mp.cos(theta), mp.sin(theta), mp.cos(phi), mp.sin(phi))
        return cache[key]

    def inner(phi, which):
        a = theta_front(phi)

        def f(theta):
            r, factor = root(theta, phi)
            r = r / scale
            if which == 0:
                return r ** 3 / 3 * mp.sin(theta)
            return r ** 2 * factor * mp.sin(theta)

        value, error = mp.quad(f, splits(a, mp.pi, graded, graded), error=True)
        worst[0] = max(worst[0], error)
        return value

    phis = splits(mp.mpf(0), mp.pi / 2, ridge and graded, False)
    with mp.workdps(QUAD_DPS):
        vol, e1 = mp.quad(lambda phi: inner(phi, 0), phis, error=True)
        area, e2 = mp.quad(lambda phi: inner(phi, 1), phis, error=True)
    error = max(e1 / abs(vol), e2 / abs(area), worst[0])
    if error > mp.mpf("1e-14"):
        print(f"warning: quadrature error estimate {mp.nstr(error, 3)}", file=sys.stderr)
    return 4 * vol * scale ** 3, 4 * area * scale ** 2, error


def surface(q, star, target, to_l1, behind, contact_plane=None, rim=None, graded=False):
    # Star 1's surfaces near the corotation radius (Omega near 3/2) ridge along the orbit plane.
    ridge = star == 1 and target - mp.mpf(3) / 2 < mp.mpf("0.5")
    if contact_plane is None:
        s = Star(q, star, target, to_l1, None)
    else:
        # An envelope's part need not be star-shaped about its star's centre near the neck
        # (at small q the neck narrows toward star 2): rays start two thirds of the way to the
        # dividing plane instead, from where the whole part is seen.
        origin = 2 * contact_plane / 3
        contact_plane = contact_plane - origin
        s = Star(q, star, target, behind + origin, contact_plane, origin)
    out = {}
    back = Star(q, star, target, behind, None).ray(mp.mpf(-1), mp.mpf(0), mp.mpf(1), mp.mpf(0))
    out["back"] = back[0]
    centred = Star(q, star, target, to_l1 if contact_plane is None else behind, None)
    out["side"] = centred.ray(mp.mpf(0), mp.mpf(1), mp.mpf(1), mp.mpf(0))[0]
    out["pole"] = centred.ray(mp.mpf(0), mp.mpf(1), mp.mpf(0), mp.mpf(1))[0]
    if contact_plane is None:
        out["point"] = Star(q, star, target, to_l1, None).ray(
            mp.mpf(1), mp.mpf(0), mp.mpf(1), mp.mpf(0))[0]
        vol, area, error = surface_integrals(s, lambda phi: mp.mpf(0), to_l1, ridge, graded)
    else:
        out["point"] = to_l1

        def front(phi):
            return mp.atan2(rim(phi), contact_plane)

        vol, area, error = surface_integrals(s, front, to_l1, ridge, graded)
        # The cone from the centre to the dividing disc.
        with mp.workdps(QUAD_DPS):
            vol += 4 * mp.quad(lambda phi: contact_plane * rim(phi) ** 2 / 6, [0, mp.pi / 2])
    out["volume"] = vol
    out["area"] = area
    out["r_equiv"] = mp.cbrt(3 * vol / (4 * mp.pi))
    out["quadrature_error"] = error  # tanh-sinh's own estimate, relative, of volume and area
    return out


def rim_function(q, x_l1, target):
    cache = {}

    def rim(phi):
        if phi not in cache:
          with mp.workdps(DPS):
            phi = mp.mpf(phi)
            cp, sp = mp.cos(phi), mp.sin(phi)
            f = lambda rho: omega(q, x_l1, rho * cp, rho * sp) - target
            lo, hi = mp.mpf(0), mp.mpf("1e-3")
            while f(hi) > 0:
                lo, hi = hi, hi * 2
            cache[phi] = mp.findroot(f, (lo, hi), solver="anderson")
        return cache[phi]

    return rim


def case_points(qs):
    q = mp.mpf(qs)
    x1, x2, x3 = lagrange(q)
    z = mp.mpf(0)
    return [("points", qs, 0, "0", "x_l1", x1), ("points", qs, 0, "0", "x_l2", x2),
            ("points", qs, 0, "0", "x_l3", x3),
            ("points", qs, 0, "0", "omega_l1", omega(q, x1, z, z)),
            ("points", qs, 0, "0", "omega_l2", omega(q, x2, z, z)),
            ("points", qs, 0, "0", "omega_l3", omega(q, x3, z, z)),
            ("points", qs, 0, "0", "omega_l4", omega(q, mp.mpf(1) / 2, mp.sqrt(3) / 2, z))]


def geometry(qs):
    q = mp.mpf(qs)
    x1, x2, x3 = lagrange(q)
    z = mp.mpf(0)
    return q, x1, x2, x3, omega(q, x1, z, z), omega(q, x2, z, z)


def dists(star, x1, x2, x3):
    return (x1, -x3) if star == 1 else (1 - x1, x2 - 1)


def case_lobe(args):
    qs, star = args
    q, x1, x2, x3, o1, o2 = geometry(qs)
    to_l1, behind = dists(star, x1, x2, x3)
    out = surface(q, star, o1, to_l1, behind, graded=q < 0.01)
    return [("lobe", qs, star, "0", k, v) for k, v in out.items()]


def case_side(args):
    qs, star, fraction = args
    q, x1, x2, x3, o1, o2 = geometry(qs)
    to_l1, behind = dists(star, x1, x2, x3)
    lobe_side = Star(q, star, o1, to_l1, None).ray(mp.mpf(0), mp.mpf(1), mp.mpf(1), mp.mpf(0))[0]
    side = float(lobe_side * mp.mpf(fraction))  # the input is a double
    cx = 0 if star == 1 else 1
    target = omega(q, mp.mpf(cx), mp.mpf(side), mp.mpf(0))
    out = {"potential": target}
    out.update(surface(q, star, target, to_l1, behind, graded=q < 0.01 or fraction == "0.999"))
    return [("side", qs, star, repr(side), k, v) for k, v in out.items()]


def case_contact(args):
    qs, fs = args
    q, x1, x2, x3, o1, o2 = geometry(qs)
    f = mp.mpf(fs)
    target = o1 - f * (o1 - o2)
    rows = [("contact", qs, 0, fs, "potential", target)]
    rim = rim_function(q, x1, target)
    total_v = total_a = worst = 0
    for star in (1, 2):
        to_l1, behind = dists(star, x1, x2, x3)
        out = surface(q, star, target, to_l1, behind, contact_plane=to_l1, rim=rim,
                      graded=q < 0.01 or fs != "0.5")
        total_v += out["volume"]
        total_a += out["area"]
        worst = max(worst, out["quadrature_error"])
        rows += [("contact", qs, star, fs, k, v) for k, v in out.items()]
    rows += [("contact", qs, 0, fs, "volume", total_v), ("contact", qs, 0, fs, "area", total_a),
             ("contact", qs, 0, fs, "quadrature_error", worst)]
    return rows


def run(job):
    kind, args = job
    return {"points": case_points, "lobe": case_lobe, "side": case_side,
            "contact": case_contact}[kind](args)


def main():
    jobs = []
    for qs in MASS_RATIOS:
        jobs.append(("points", qs))
        for star in (1, 2):
            jobs.append(("lobe", (qs, star)))
            for fraction, qs_list in SIDE_FRACTIONS.items():
                if qs in qs_list:
                    jobs.append(("side", (qs, star, fraction)))
        for fs, qs_list in FILL_OUTS.items():
            if qs in qs_list:
                jobs.append(("contact", (qs, fs)))
    only = sys.argv[1:]
    if only:
        jobs = [j for j in jobs if j[0] in only]
    # The slow ones (small q) first, so that the pool ends together; each result is kept as it
    # comes (stderr), and the table is printed in order at the end.
    order = sorted(range(len(jobs)), key=lambda i: float(jobs[i][1][0] if jobs[i][0] != "points"
                                                         else jobs[i][1]))
    done = {}
    with multiprocessing.Pool(6) as pool:
        for i, rows in pool.imap_unordered(run_indexed, [(i, jobs[i]) for i in order]):
            done[i] = rows
            print(f"done {len(done)} of {len(jobs)}: {jobs[i]}", file=sys.stderr, flush=True)
            for row in rows:
                print("partial," + line(row), file=sys.stderr, flush=True)
    print("kind,q,star,parameter,name,value")
    for i in range(len(jobs)):
        for row in done[i]:
            print(line(row))


def line(row):
    kind, qs, star, parameter, name, value = row
    return f"{kind},{qs},{star},{parameter},{name},{mp.nstr(value, 20, strip_zeros=False)}"


def run_indexed(item):
    i, job = item
    return i, run(job)


if __name__ == "__main__":
    main()
