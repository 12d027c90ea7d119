"""Derives "Geist Tabular" faces whose default digits are Geist's tabular glyphs.

Qt 6.4 cannot switch on the "tnum" feature, so number displays use this face instead.
Runs under the system python3 with Debian's python3-fonttools.
"""
import pathlib
import sys

from fontTools.ttLib import TTFont

DIGITS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]


def derive(src: pathlib.Path, out_dir: pathlib.Path) -> bool:
    font = TTFont(str(src))
    glyphs = set(font.getGlyphOrder())
    cmap = font.getBestCmap()
    table = font["cmap"]
    changed = False
    for i, name in enumerate(DIGITS):
        code = 0x30 + i
        tab = f"{name}.tf"
        if tab not in glyphs or code not in cmap:
            continue
        for sub in table.tables:
            if sub.isUnicode() and code in sub.cmap:
                sub.cmap[code] = tab
                changed = True
    if not changed:
        return False
    style = src.stem.split("-", 1)[1] if "-" in src.stem else "Regular"
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 16):
            names.setName("Geist Tabular", record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID in (4,):
            names.setName(f"Geist Tabular {style}", record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 6:
            names.setName(f"GeistTabular-{style}", record.nameID, record.platformID, record.platEncID, record.langID)
    font.save(str(out_dir / f"GeistTabular-{style}.ttf"))
    return True


def main() -> int:
    out_dir = pathlib.Path(sys.argv[1])
    made = 0
    for style in ("Regular", "Medium", "SemiBold", "Bold"):
        src = out_dir / f"Geist-{style}.ttf"
        if src.exists() and derive(src, out_dir):
            made += 1
    print(f"[setup] tabular faces made: {made}")
    return 0 if made else 1


if __name__ == "__main__":
    sys.exit(main())
