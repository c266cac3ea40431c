#!/usr/bin/env python3
"""Writes the tiny PDFs the tests read: one with a text layer and a mailto:
link annotation, one with a page and no text at all, and one with an address
in every place a PDF shows text (a hyphen at a line's end, table cells, a
note, a link, a form field, the outline, the document information and the
XMP metadata), one whose brackets are set in TeX's symbol font, and one
made by a typesetter that hyphenates by itself, one with addresses cut
at a line's end without a hyphen, a table whose cells' texts touch, and one
whose page only a password opens.

Usage: make_pdf.py   (writes contacts.pdf, blank.pdf, places.pdf, symbols.pdf, typeset.pdf, wrapped.pdf, cells.pdf
                     and encrypted.pdf beside itself)
"""
import hashlib
import os
import struct


def assemble(objects, trailer=""):
    out = "%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n{body}\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n" + "".join(f"{o:010d} 00000 n \n" for o in offsets)
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R {trailer}>>\nstartxref\n{xref}\n%%EOF\n"
    return out.encode("latin-1")


def one_page(content, more=(), fonts="/F1 5 0 R", annots="", trailer=""):
    """A document of one page that draws `content` in Helvetica (and the
    fonts `more` holds), with the objects of `more` after it."""
    return assemble([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        f"/Resources << /Font << {fonts} >> >>{annots} >>",
        f"<< /Length {len(content)} >>\nstream\n{content}\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        *more,
    ], trailer)


def places():
    content = ("BT /F1 12 Tf 72 720 Td (Write to sokolov-) Tj 0 -14 Td (natalia@example.net or to koch-) Tj "
               "0 -14 Td (dorothea@example.net for details.) Tj ET "
               "BT /F1 12 Tf 72 680 Td (Schwarz) Tj 120 0 Td (LENA.Schwarz@table.example) Tj ET "
               "BT /F1 12 Tf 72 660 Td (Cell) Tj 60 0 Td (one@cell.example) Tj 150 0 Td (two@cell.example) Tj ET")
    xmp = ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
           '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
           '<rdf:Description xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator><rdf:Seq>'
           '<rdf:li>xmp@meta.example</rdf:li></rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>'
           '<?xpacket end="w"?>')
    return assemble([
        "<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R /AcroForm << /Fields [10 0 R] >> /Metadata 11 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R 7 0 R 10 0 R] >>",
        f"<< /Length {len(content)} >>\nstream\n{content}\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 700 200 720] /Border [0 0 0] "
        "/A << /S /URI /URI (mailto:link@pdf.example) >> >>",
        "<< /Type /Annot /Subtype /Text /Rect [300 700 320 720] /Contents (note@annot.example) >>",
        "<< /Type /Outlines /First 9 0 R /Last 9 0 R /Count 1 >>",
        "<< /Title (outline@toc.example) /Parent 8 0 R /Dest [3 0 R /Fit] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (email) /V (form@field.example) /Rect [72 600 300 620] /P 3 0 R >>",
        f"<< /Type /Metadata /Subtype /XML /Length {len(xmp)} >>\nstream\n{xmp}\nendstream",
        "<< /Producer (Writer frank@this.example) /Author (author@info.example) >>",
    ], "/Info 12 0 R ")


def symbols():
    """An address between angle brackets set in TeX's symbol font (CMSY10,
    not embedded, no map to Unicode): its codes are those of 'h' and 'i'."""
    content = ("BT /F1 12 Tf 72 720 Td (Write to ) Tj /F2 12 Tf (h) Tj /F1 12 Tf (D.Wujastyk@ucl.ac.uk) Tj "
               "/F2 12 Tf (i) Tj /F1 12 Tf ( or ) Tj /F2 12 Tf (f) Tj /F1 12 Tf (ann,bob) Tj /F2 12 Tf (g) Tj "
               "/F1 12 Tf (@braces.example) Tj ET")
    return one_page(content, ["<< /Type /Font /Subtype /Type1 /BaseFont /CMSY10 >>"], fonts="/F1 5 0 R /F2 6 0 R")


def typeset():
    """A page as a typesetter that hyphenates by itself (groff, here) sets
    it: a word, then two addresses, hyphenated at the line's end, and one
    broken after a hyphen of its own, where the typesetter's patterns
    break no word ("op-steam", not "ops-team")."""
    lines = ["Some-", "thing to read: write to <attesting_user@exam-", "ple.org> or to rober-",
             "tle@semistable.example or to <ops-", "team0@corp.example.net> for more."]
    content = "BT /F1 12 Tf 72 720 Td " + " ".join(f"({line}) Tj 0 -14 Td" for line in lines) + " ET"
    return one_page(content, ["<< /Producer (groff version 1.22.4) >>"], trailer="/Info 6 0 R ")


def wrapped():
    """Addresses cut at a line's end with no hyphen, as in a narrow column,
    beside one that ends its line whole and one that ends a sentence."""
    lines = ["Write to walter96@sub.dept.exam", "ple.org or to ULRICH.Popescu@RESEARCH.EXAMPL",
             "E.DE today, or to ann@example.org", "for details, or anna_pavlov73@sub.dept.example.gov.a", "u",
             "and, for the slot, see zoe@latitude.", "In short, that is all."]
    return pdf(lines, "")


# Helvetica's advance widths, in thousandths of the font's size.
HELVETICA = dict(zip("abcdefghijklmnopqrstuvwxyz", [556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,
                                                     556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500]))
HELVETICA.update(zip("ABCDEFGHIJKLMNOPQRSTUVWXYZ", [667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,
                                                     722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611]))
HELVETICA.update({digit: 556 for digit in "0123456789"})
HELVETICA.update({".": 278, "@": 1015, "_": 556, " ": 278})


def cells():
    """A table as a spreadsheet program exports it: each cell's text drawn
    in a clip of the cell, a text too wide for its cell cut at the cell's
    edge, so that it touches the next cell's (half a point apart); the last
    cell of a row drawn with no clip of its own. In the last row, one cell's
    text drawn in two pieces that touch, in one clip: one word."""
    size = 10
    rows = [["Ce", "kuznetsov.cedric.53@example.org", "Berlin"],
            ["Morea", "SERGEI.Moreau@MAIL.EXAMPLE.DE", "Paris"],
            ["Boris", "boris65@mx.", "Volkov"]]
    content = ""
    for number, row in enumerate(rows):
        y = 700 - 20 * number
        left = 72.0
        for place, text in enumerate(row):
            width = sum(HELVETICA[c] for c in text) * size / 1000
            show = f"BT /F1 {size} Tf {left + 0.2:.2f} {y} Td ({text}) Tj ET "
            last = place == len(row) - 1
            content += show if last else f"q {left:.2f} {y - 4} {width + 0.4:.2f} 16 re W n {show}Q "
            left += width + 0.5
    pieces = "BT /F1 10 Tf 72.2 640 Td (write to ann@exam) Tj ET BT /F1 10 Tf {:.2f} 640 Td (ple.org) Tj ET".format(
        72.2 + sum(HELVETICA[c] for c in "write to ann@exam") * size / 1000)
    content += f"q 72 636 200 16 re W n {pieces} Q"
    return one_page(content)


# The standard security handler's padding of a password.
PADDING = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def rc4(key, data):
    box = list(range(256))
    j = 0
    for i in range(256):
        j = (j + box[i] + key[i % len(key)]) % 256
        box[i], box[j] = box[j], box[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + box[i]) % 256
        box[i], box[j] = box[j], box[i]
        out.append(byte ^ box[(box[i] + box[j]) % 256])
    return bytes(out)


def encrypted():
    """A page whose text only the user password "secret" opens (the standard
    security handler, revision 2, 40-bit RC4), and an address in a comment,
    which is never encrypted: what a plain reading finds."""
    user, owner, permissions, ident = b"secret", b"owner", -4, bytes(range(16))
    owner_key = hashlib.md5((owner + PADDING)[:32]).digest()[:5]
    o_entry = rc4(owner_key, (user + PADDING)[:32])
    key = hashlib.md5((user + PADDING)[:32] + o_entry + struct.pack("<i", permissions) + ident).digest()[:5]
    u_entry = rc4(key, PADDING)
    object_key = hashlib.md5(key + (4).to_bytes(3, "little") + (0).to_bytes(2, "little")).digest()[:10]
    content = rc4(object_key, b"BT /F1 12 Tf 72 720 Td (hidden@encrypted.example) Tj ET").decode("latin-1")
    return assemble([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        f"<< /Length {len(content)} >>\nstream\n{content}\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\n% write to comment@pdf.example",
        f"<< /Filter /Standard /V 1 /R 2 /O <{o_entry.hex()}> /U <{u_entry.hex()}> /P {permissions} >>",
    ], f"/Encrypt 6 0 R /ID [<{ident.hex()}> <{ident.hex()}>] ")


def pdf(lines, link):
    content = "BT /F1 12 Tf 72 720 Td " + " ".join(f"({line}) Tj 0 -16 Td" for line in lines) + " ET"
    annots = " /Annots [6 0 R]" if link else ""
    link_object = f"<< /Type /Annot /Subtype /Link /Rect [72 700 200 720] /Border [0 0 0] /A << /S /URI /URI ({link}) >> >>"
    return one_page(content, [link_object], annots=annots)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "contacts.pdf"), "wb") as out:
        out.write(pdf(["Contact ann@pdf.example", "or bob@pdf.example today"], "mailto:link@pdf.example"))
    with open(os.path.join(here, "blank.pdf"), "wb") as out:
        out.write(pdf([], ""))
    with open(os.path.join(here, "places.pdf"), "wb") as out:
        out.write(places())
    with open(os.path.join(here, "symbols.pdf"), "wb") as out:
        out.write(symbols())
    with open(os.path.join(here, "typeset.pdf"), "wb") as out:
        out.write(typeset())
    with open(os.path.join(here, "wrapped.pdf"), "wb") as out:
        out.write(wrapped())
    with open(os.path.join(here, "cells.pdf"), "wb") as out:
        out.write(cells())
    with open(os.path.join(here, "encrypted.pdf"), "wb") as out:
        out.write(encrypted())
