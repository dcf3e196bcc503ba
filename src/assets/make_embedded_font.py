#!/usr/bin/python3
"""Writes the copy of a system font that the app embeds.

Every embedded face gets a family name of its own ("Tallyforge " + the family), so that the
interface and the cards draw with the embedded file even where the same family is installed
system-wide, possibly in another version; and it keeps only the characters the app can show
(Latin-1 and extended-A, Greek, punctuation and symbols; an icon font only the code points of
its table), since a face's pages stay resident from the first time it is read. Text outside them
falls back to the system's fonts as any other missing character does.

--tabular: Qt 6.4 cannot switch on a font's OpenType features, so the interface's "monospaced
digits" (the clock, scores, rates) use a derived face, family + " Tabular": where the font has a
tabular figures feature (Inter), the digits are mapped straight to its tabular glyphs; where it has
none (Comfortaa), every digit gets the widest digit's advance with its outline centred in it.

usage: make_embedded_font.py SOURCE DESTINATION [--tabular] [--code-points-of SYMBOL_TABLE.cpp]
"""
import argparse
import io
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY_PREFIX = "Tallyforge"

TEXT_RANGES = [
    (0x0020, 0x007E), (0x00A0, 0x017F),  # Latin-1, Latin extended-A
    (0x0218, 0x021B),                    # Romanian comma-below letters
    (0x02C6, 0x02DD), (0x0300, 0x036F),  # spacing and combining accents (other accented letters compose)
    (0x0370, 0x03FF),                    # Greek
    (0x2000, 0x206F), (0x20A0, 0x20CF),  # punctuation, super/subscripts, currency
    (0x2100, 0x215F),                    # letterlike symbols, fractions
    (0x2190, 0x22FF),                    # arrows, mathematical operators
    (0x25A0, 0x25FF),                    # geometric shapes
    (0xFB00, 0xFB06), (0xFFFD, 0xFFFD),  # ligatures, replacement character
]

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


def rename(font, tabular):
    names = font["name"]
    family = names.getDebugName(16) or names.getDebugName(1)
    style = names.getDebugName(17) or names.getDebugName(2) or "Regular"
    new_family = f"{FAMILY_PREFIX} {family}" + (" Tabular" if tabular else "")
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


def code_points_of(symbol_table):
    """The code points of the symbol table's rows (`SymbolRow{"name", 0xF61A}`)."""
    with open(symbol_table, encoding="utf-8") as source:
        points = [int(hex_digits, 16) for hex_digits in
                  re.findall(r'SymbolRow\{"[^"]+",\s*0x([0-9A-Fa-f]+)\}', source.read())]
    if not points:
        sys.exit(f"make_embedded_font: no symbol rows in {symbol_table}")
    return points


def keep_only(font, code_points):
    options = subset.Options()
    # The features a shaper applies by default (the subsetter's own list); alternates reached only
    # through stylistic sets are never drawn here.
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.notdef_outline = True
    options.glyph_names = True
    options.recalc_timestamp = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=code_points)
    subsetter.subset(font)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("destination")
    parser.add_argument("--tabular", action="store_true")
    parser.add_argument("--code-points-of", metavar="SYMBOL_TABLE")
    arguments = parser.parse_args()
    # The face keeps the bounds and side-bearing extremes of the whole source face: Qt lays text
    # out with them, and a subset's own would move glyphs by a pixel.
    font = TTFont(arguments.source, recalcBBoxes=False)
    if arguments.tabular:
        # Inter's own tabular glyphs differ by a few units in the heavier weights, so the widths
        # are made equal in every case.
        remap_to_tabular(font, tabular_substitutions(font))
        equalise_digits(font)
        # Moved outlines: the whole derived face's bounds, measured before anything is dropped.
        whole = io.BytesIO()
        font.recalcBBoxes = True
        font.save(whole)
        font = TTFont(whole, recalcBBoxes=False)
    if arguments.code_points_of:
        keep_only(font, code_points_of(arguments.code_points_of))
    else:
        keep_only(font, [point for first, last in TEXT_RANGES for point in range(first, last + 1)])
    rename(font, arguments.tabular)
    font.save(arguments.destination)


if __name__ == "__main__":
    main()
