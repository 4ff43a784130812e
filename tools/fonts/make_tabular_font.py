#!/usr/bin/python3
"""Derives "Montserrat Tabular" from a Montserrat face.

Qt 6.4 cannot switch on OpenType features such as "tnum", yet amounts must
line up in columns. This script maps the digits of the cmap straight to the
font's own tabular glyphs (the targets of its "tnum" substitutions) and
renames the family, so the result has equal-width figures by default.

Run once per face (needs Debian's python3-fonttools) and commit the output:
  tools/fonts/make_tabular_font.py assets/fonts/Montserrat-Regular.ttf \
      assets/fonts/MontserratTabular-Regular.ttf
"""
import sys

from fontTools.ttLib import TTFont

FAMILY = "Montserrat Tabular"


def tabular_map(font):
    gsub = font["GSUB"].table
    mapping = {}
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag != "tnum":
            continue
        for index in record.Feature.LookupListIndex:
            lookup = gsub.LookupList.Lookup[index]
            if lookup.LookupType != 1:
                continue
            for sub in lookup.SubTable:
                mapping.update(sub.mapping)
    return mapping


def main(source, target):
    font = TTFont(source)
    mapping = tabular_map(font)
    if not mapping:
        sys.exit("no tnum substitutions in " + source)
    for table in font["cmap"].tables:
        if not table.isUnicode():
            continue
        for code, glyph in list(table.cmap.items()):
            if glyph in mapping:
                table.cmap[code] = mapping[glyph]
    style = str(font["name"].getDebugName(2) or "Regular")
    names = {
        1: FAMILY,
        4: FAMILY + " " + style,
        6: FAMILY.replace(" ", "") + "-" + style,
        16: FAMILY,
    }
    for record in font["name"].names:
        if record.nameID in names:
            record.string = names[record.nameID]
    font.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_tabular_font.py SOURCE.ttf TARGET.ttf")
    main(sys.argv[1], sys.argv[2])
