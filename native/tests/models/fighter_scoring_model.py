#!/usr/bin/env python3
"""An independent binary32 model of the fighter scoring, written from the formulas alone.

Every operation is done in binary64 and rounded to binary32 at once (exact for + - * /,
since binary64 holds every binary32 result before its one rounding); powf and logf are
taken as the binary64 function rounded to binary32. Run it to print the expected values
that fighter_scoring_test.cpp holds: python3 fighter_scoring_model.py
"""
import math
import struct


def f(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def add(a, b): return f(f(a) + f(b))
def sub(a, b): return f(f(a) - f(b))
def mul(a, b): return f(f(a) * f(b))
def div(a, b): return f(f(a) / f(b))
def powf(a, b): return f(math.pow(f(a), f(b)))
def logf(a): return f(math.log(f(a)))
def clamp(x, lo, hi): return min(f(hi), max(f(lo), x))


FACTORS = {  # offense, mobility, mobility fallback, projection, uptime, utility base
    "BOMBER": (1.15, 0.9, 0.7, 1.1, 0.85, 0.9),
    "INTERCEPTOR": (1.05, 1.1, 1.1, 0.95, 1.0, 1.0),
    "SUPPORT": (0.8, 1.0, 0.85, 1.0, 1.08, 1.2),
}
OTHER = (1.0, 1.0, 0.9, 1.0, 1.0, 0.95)


def raw_values(w):
    """w: dict of the derived statistics (already cleaned)."""
    of, mf, mfb, pf, uf, ub = [f(x) for x in FACTORS.get(w["role"], OTHER)]
    ws = f(max(float(w["num"]), 1.0))
    op = f(w["op"])
    cost = clamp(div(op, 12), 0.25, 2.5)
    speed = add(mul(clamp(div(w["speed"], 180), 0.3, 2.0), 0.35), 0.65)
    dur = add(mul(clamp(add(mul(div(w["hp"], 1400), 0.6), mul(div(w["armor"], 350), 0.4)),
                        0.25, 2.5), 0.3), 0.7)
    tier = w["tier"]
    tf = f(1.0) if tier <= 0 else clamp(add(mul(f(tier - 1), -0.08), 1.15), 0.75, 1.15)
    offense = mul(mul(mul(mul(mul(cost, ws), speed), dur), of), tf)

    hull = mul(clamp(div(w["hp"], 1400), 0, 3), 0.45)
    armour = mul(clamp(div(w["armor"], 350), 0, 3), 0.3)
    shield = f(0)
    if w["shield"]:
        eff = clamp(div(1, w["shield_eff"]), 0.6, 2.0) if w["shield_eff"] > 0 else f(1.0)
        shield = mul(clamp(mul(clamp(div(w["arc"], 360), 0.2, 1.0), eff), 0.2, 2.0), 0.15)
    flux = mul(min(max(f(0), add(mul(div(w["fcap"], 2500), 0.4), mul(div(w["fdis"], 300), 0.6))),
                   f(2.0)), 0.1)
    surv = mul(powf(ws, 0.35), add(add(add(armour, hull), shield), flux))
    if not surv > f(1e-6):
        surv = mul(mul(powf(ws, 0.25), clamp(div(op, 12), 0.25, 2.0)), 0.8)

    mob = mul(add(mul(clamp(div(w["turn"], 140), 0, 2.5), 0.2),
                  add(mul(clamp(div(w["acc"], 220), 0, 2.5), 0.35),
                      mul(clamp(div(w["speed"], 180), 0, 2.5), 0.45))), mf)
    if not mob > f(1e-6):
        mob = mfb

    rt = clamp(div(w["range"], 5000), 0, 2.5)
    art = min(div(w["arr"], 5000), f(2.5)) if w["arr"] > 0 else rt
    proj = mul(add(mul(rt, 0.6), mul(art, 0.4)), pf)

    size = mul(clamp(div(ws, 3), 0.4, 2.5), 0.55)
    refit = mul(clamp(div(12, w["refit"]), 0.2, 3.0), 0.45) if w["refit"] > f(1e-6) else f(0.45)
    up = mul(add(size, refit), uf)

    util = ub
    d = w["desc"].upper()
    if "ESCORT" in d or "INTERCEPT" in d: util = add(util, 0.12)
    if "STRIKE" in d or "TORPEDO" in d: util = add(util, 0.08)
    if "SUPPORT" in d or "EW" in d or "ECM" in d: util = add(util, 0.15)
    fm = w["formation"].upper()
    if "CLAW" in fm or "BOX" in fm: util = add(util, 0.05)

    s = add(add(add(add(add(mul(offense, 0.35), mul(surv, 0.2)), mul(mob, 0.15)), mul(proj, 0.1)),
                mul(up, 0.12)), mul(util, 0.08))
    eff = div(s, div(max(op, f(2)), 12))
    return [offense, surv, mob, proj, up, util, eff]


def scale_of(values):
    kept = sorted(v for v in values if v > f(1e-6))
    if not kept:
        return f(1)
    n = len(kept)
    i = min(int(math.ceil(mul(float(n), 0.9))), n - 1)
    return div(100, kept[i])


def scales_of(raws):
    return [scale_of([r[k] for r in raws]) for k in range(7)]


def dim_score(raw, scale):
    s = mul(raw, scale)
    s = s if s > 0 else f(0)
    if s > 100:
        s = add(100, mul(20, logf(add(div(s, 100), 1e-6))))
    return s


def round1(x):
    if math.isinf(x) or math.isnan(x):
        return f(0)
    t = mul(x, 10)
    r = math.floor(abs(t) + 0.5) * (1 if t >= 0 else -1)
    return div(r, 10)


WEIGHTS = {
    "FIGHTER": (0.26, 0.18, 0.16, 0.12, 0.12, 0.06, 0.1),
    "INTERCEPTOR": (0.24, 0.12, 0.24, 0.14, 0.12, 0.04, 0.1),
    "BOMBER": (0.32, 0.14, 0.08, 0.2, 0.1, 0.06, 0.1),
    "SUPPORT": (0.16, 0.16, 0.14, 0.12, 0.2, 0.12, 0.1),
    "DEFAULT": (0.24, 0.16, 0.16, 0.14, 0.12, 0.08, 0.1),
}


def bucket(num):
    ws = max(float(num), 1.0)
    return "N1_2" if ws <= 2 else "N3_4" if ws <= 4 else "N5P"


def comment(total, role, off, up, surv):
    if total >= 90: c = "顶级战机联队，综合表现非常强。"
    elif total >= 75: c = "优秀战机联队，可稳定担任主力。"
    elif total >= 60: c = "中上强度，适合补足特定战术位。"
    elif total >= 45: c = "中等强度，依赖场景和编组。"
    else: c = "偏弱或场景受限，建议谨慎投入。"
    if role == "INTERCEPTOR" and off < 55: c += " 拦截能力尚可，但杀伤压制不足。"
    elif role == "BOMBER" and up < 55: c += " 出勤持续性偏弱，建议与护航或后备联队配合。"
    if surv < 50: c += " 生存性偏低，需控制接敌时机。"
    return c


def score(wings):
    raws = [raw_values(w) for w in wings]
    groups, roles = {}, {}
    for w, r in zip(wings, raws):
        if w["vanilla"]:
            groups.setdefault((w["role"], bucket(w["num"])), []).append(r)
            roles.setdefault(w["role"], []).append(r)
    role_scales = {k: scales_of(v) for k, v in roles.items()}
    gs = {k: scales_of(v) if len(v) >= 3 else role_scales[k[0]] for k, v in groups.items()}
    out = []
    for w, r in zip(wings, raws):
        key = (w["role"], bucket(w["num"]))
        sc = gs.get(key) or gs.get((w["role"], "N3_4")) or [f(1)] * 7
        s = [dim_score(r[k], sc[k]) for k in range(7)]
        wt = [f(x) for x in WEIGHTS.get(w["role"], WEIGHTS["DEFAULT"])]
        total = mul(wt[0], s[0])
        for k in range(1, 7):
            total = add(total, mul(wt[k], s[k]))
        out.append(([round1(x) for x in s], round1(total), comment(total, w["role"], s[0], s[4], s[1]),
                    s, total))
    return out, raws


def wing(role, num, op, **kw):
    w = dict(role=role, num=num, op=op, tier=0, refit=0, range=0, arr=0, hp=0, armor=0, speed=0,
             acc=0, turn=0, fcap=0, fdis=0, shield=False, shield_eff=0, arc=0, desc="",
             formation="", vanilla=True)
    w.update(kw)
    return w


# The wings of the tests, in the same order as there.
RAW_CASES = [
    wing("FIGHTER", 2, 8, refit=10, range=4000, tier=1, hp=300, armor=50, speed=300, acc=400,
         turn=200, fcap=100, fdis=20, desc="Escort fighter", formation="V"),
    wing("INTERCEPTOR", 2, 6),
    wing("BOMBER", 3, 15, tier=3, refit=17.5, range=6000, arr=2600, hp=1100, armor=220,
         speed=160, acc=120, turn=70, fcap=700, fdis=90, shield=True, shield_eff=0.6, arc=90,
         desc="Strike torpedo bomber", formation="Claw"),
    wing("SUPPORT", 5, 10, tier=6, refit=0, range=10000, hp=520, armor=40, speed=210, acc=260,
         turn=95, fcap=2600, fdis=330, shield=True, shield_eff=0, arc=360, desc="New ECM support",
         formation="box"),
    wing("DRONE", 1, 1, tier=0, refit=3.3, range=777, hp=45.5, armor=1.25, speed=433, acc=611,
         turn=355, shield=True, shield_eff=2.5, arc=45, desc="Interceptor screen"),
    wing("FIGHTER", 3, 7.3, tier=2, refit=11.7, range=4321, arr=1234, hp=1234.5, armor=321.7,
         speed=187.3, acc=233.1, turn=151.9, fcap=1777, fdis=211.3, shield=True, shield_eff=0.7,
         arc=150, desc="escort", formation="Claw"),
    wing("BOMBER", 4, 16.6, tier=4, refit=19.9, range=5555, hp=987.6, armor=543.2, speed=123.4,
         acc=98.7, turn=65.4, fcap=1111, fdis=99.9),
    wing("INTERCEPTOR", 6, 5.5, tier=5, refit=7.7, range=2222, hp=155.5, armor=33.3,
         speed=456.7, acc=567.8, turn=289.1, shield=True, shield_eff=1.3, arc=200),
    # Durability inputs whose binary64 evaluation rounds differently.
    wing("ASSAULT", 2, 9, tier=1, refit=12, range=3000, hp=600, armor=169, speed=200, acc=250,
         turn=130),
]

SCORE_CASES = [
    wing("FIGHTER", 2, 8, refit=10, range=4000, tier=1, hp=300, armor=50, speed=300, acc=400,
         turn=200, fcap=100, fdis=20, desc="Escort fighter", formation="V"),
    wing("FIGHTER", 2, 6, refit=8, range=3500, tier=2, hp=250, armor=40, speed=320, acc=420,
         turn=210),
    wing("FIGHTER", 1, 10, refit=12, range=4200, tier=1, hp=420, armor=80, speed=280, acc=380,
         turn=180, fcap=200, fdis=35),
    wing("FIGHTER", 4, 12, refit=15, range=4000, tier=2, hp=350, armor=60, speed=260, acc=330,
         turn=160),
    wing("BOMBER", 2, 14, refit=20, range=6000, arr=2500, tier=3, hp=900, armor=180, speed=170,
         acc=130, turn=80, desc="Strike bomber"),
    wing("BOMBER", 3, 18, refit=25, range=6500, tier=3, hp=1200, armor=250, speed=150, acc=110,
         turn=60, shield=True, shield_eff=0.8, arc=120, desc="Torpedo bomber"),
    wing("INTERCEPTOR", 4, 8, refit=6, range=3000, hp=180, armor=20, speed=400, acc=550,
         turn=260, desc="Intercept"),
    # Mod wings: never calibrated on.
    wing("FIGHTER", 2, 9, refit=9, range=4500, tier=1, hp=500, armor=100, speed=350, acc=450,
         turn=230, fcap=400, fdis=60, vanilla=False, desc="Escort"),
    wing("BOMBER", 6, 20, refit=30, range=7000, hp=1500, armor=300, speed=140, acc=100, turn=50,
         vanilla=False),
    wing("SUPPORT", 3, 7, refit=10, range=2500, hp=260, armor=30, speed=240, acc=300, turn=150,
         vanilla=False, desc="EW support"),
    # A role whose only base-game wing is of another size class than N3_4.
    wing("ASSAULT", 1, 11, refit=14, range=3800, hp=600, armor=90, speed=230, acc=260, turn=120),
    wing("ASSAULT", 6, 11, refit=14, range=3800, hp=600, armor=90, speed=230, acc=260, turn=120,
         vanilla=False),
]


def cxx(x):
    """The shortest decimal that reads back as the same binary32."""
    x = f(x)
    for digits in range(1, 10):
        text = "%.*g" % (digits, x)
        if f(float(text)) == x:
            break
    if "e" in text:
        text = repr(float(text))
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


if __name__ == "__main__":
    print("// raw values")
    for w in RAW_CASES:
        print("{" + ", ".join(cxx(v) for v in raw_values(w)) + "},")
    out, raws = score(SCORE_CASES)
    print("// scales of the FIGHTER N1_2 group (three base-game wings)")
    print("{" + ", ".join(cxx(v) for v in scales_of(raws[0:3])) + "},")
    print("// scores, total, comment")
    for s, t, c, _, _ in out:
        print("{{" + ", ".join(cxx(v) for v in s) + "}, " + cxx(t) + ', "' + c + '"},')
    print("// unrounded scores and total")
    for _, _, _, s, t in out:
        print("{{" + ", ".join(cxx(v) for v in s) + "}, " + cxx(t) + "},")
