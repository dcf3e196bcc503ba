#!/usr/bin/python3
"""Writes a copy of a font whose digits all have one width, under the family name + " Tabular".

Qt 6.4 cannot switch on a font's OpenType features, so the interface's "monospaced digits" (the
clock, scores, rates) use a derived face built here at build time: where the font has a tabular
figures feature (Inter), the digits are mapped straight to its tabular glyphs; where it has none
(Comfortaa), every digit gets the widest digit's advance with its outline centred in it.

usage: make_tabular_font.py SOURCE DESTINATION
"""
import sys

from fontTools.ttLib import TTFont

DIGITS = [ord(c) for c in "0123456789"]


def tabular_substitutions(font):
    if "GSUB" not in font:
        return {}
    table = font["GSUB"].table
    mapping = {}
    for record in table.FeatureList.FeatureRecord:
        if record.FeatureTag != "tnum":
            continue
        for index in record.Feature.LookupListIndex:
            lookup = table.LookupList.Lookup[index]
            for subtable in lookup.SubTable:
                if lookup.LookupType == 7:  # extension
                    subtable = subtable.ExtSubTable
                mapping.update(getattr(subtable, "mapping", {}) or {})
    return mapping


def remap_to_tabular(font, mapping):
    changed = False
    for table in font["cmap"].tables:
        if not table.isUnicode():
            continue
        for code in DIGITS:
            glyph = table.cmap.get(code)
            if glyph in mapping:
                table.cmap[code] = mapping[glyph]
                changed = True
    return changed


def equalise_digits(font):
    cmap = font.getBestCmap()
    names = [cmap[c] for c in DIGITS if c in cmap]
    metrics = font["hmtx"].metrics
    width = max(metrics[n][0] for n in names)
    glyf = font["glyf"] if "glyf" in font else None
    for name in names:
        if glyf is None:
            # A CFF outline cannot be moved through the metrics; a few units of extra advance on
            # the right are invisible.
            metrics[name] = (width, metrics[name][1])
            continue
        advance, lsb = metrics[name]
        shift = (width - advance) // 2
        if glyf is not None and shift:
            glyph = glyf[name]
            if glyph.numberOfContours > 0:
                glyph.coordinates.translate((shift, 0))
                glyph.recalcBounds(glyf)
            elif glyph.isComposite():
                for component in glyph.components:
                    component.x += shift
                glyph.recalcBounds(glyf)
        metrics[name] = (width, lsb + shift)


def rename(font, suffix):
    names = font["name"]
    family = names.getDebugName(16) or names.getDebugName(1)
    style = names.getDebugName(17) or names.getDebugName(2) or "Regular"
    new_family = f"{family} {suffix}"
    for record in list(names.names):
        if record.nameID in (1, 16):
            names.setName(new_family, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 4:
            names.setName(f"{new_family} {style}", 4, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 6:
            names.setName(f"{new_family}-{style}".replace(" ", ""), 6, record.platformID, record.platEncID,
                          record.langID)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [f"{new_family}-{style}".replace(" ", "")]


def main():
    source, destination = sys.argv[1], sys.argv[2]
    font = TTFont(source)
    # Inter's own tabular glyphs differ by a few units in the heavier weights, so the widths are
    # made equal in every case.
    remap_to_tabular(font, tabular_substitutions(font))
    equalise_digits(font)
    rename(font, "Tabular")
    font.save(destination)


if __name__ == "__main__":
    main()
