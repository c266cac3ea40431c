#!/usr/bin/env python3
"""Writes the benchmark trees, the same bytes on every run.

  mail/   about 256 MiB of mail archives: about 5 million '@', about 170,000
          distinct addresses, CR LF and LF files, a few binary and UTF-16 files
  sparse/ about 120 MiB of source-code-like text in 8,000 files, about one
          '@' per 2 KiB
  small/  50,000 files of about 4 KiB
  deepmail/ about 230 MiB of encoded mail for deep read: a 200 MiB mbox and
          2,000 .eml files, bodies in base64 and quoted-printable, encoded
          header words, text and UTF-16 attachments

  distinct/    one file of 3,000,000 distinct addresses of about 40
          characters, one per line (124 MiB): cleaning a large mailing list
  distinct100/ the same addresses split into 100 files
  million/     the first 1,000,000 of them in one file (the desktop program's test)

  documents/   3,000 generated office documents (docx, xlsx, odt) and 300
          PDFs, for deep read
  typeset/     200 manual pages typeset into PDFs by groff (justified and
          hyphenated by it), and beside them typeset.truth, the addresses they hold

Usage: make_corpus.py OUTPUT_FOLDER [mail|sparse|small|deepmail|distinct|distinct100|million|documents|typeset ...]
"""
import base64
import os
import quopri
import random
import subprocess
import sys
import zipfile

MiB = 1 << 20
WORDS = ("the of and to in is was for on that with as by at from this have not are but be had or an "
         "meeting report invoice attached please regards project tomorrow review budget schedule draft "
         "thanks update customer order delivery account team office question answer call week").split()
DOMAINS = ["example.com", "mail.example.org", "corp.example.net", "post.example.de", "list.example.io",
           "uni.example.edu", "shop.example.ru", "news.example.co.uk"]


def address_pool(rng, count):
    pool = []
    for i in range(count):
        user = rng.choice(["john", "anna", "info", "sales", "m.ivanova", "ops-team", "x_y", "support", "d.smith"])
        pool.append(f"{user}{i}@{rng.choice(DOMAINS)}")
    return pool


def zipf_picker(rng, pool):
    # Most mail comes from few people: a heavy head and a long tail.
    weights = [1.0 / (rank + 1) ** 0.7 for rank in range(len(pool))]
    cumulative = []
    total = 0.0
    for w in weights:
        total += w
        cumulative.append(total)

    def pick(k):
        return rng.choices(pool, cum_weights=cumulative, k=k)
    return pick


def sentence(rng, n):
    return " ".join(rng.choices(WORDS, k=n))


def mail_message(rng, pick, serial):
    sender, *rest = pick(7)
    lines = [
        f"From {sender} Mon Jan  1 00:00:00 2024",
        f"Return-Path: <{sender}>",
        f"Delivered-To: {rest[0]}",
        f"Received: from mx.{rng.choice(DOMAINS)} by {rng.choice(DOMAINS)} for <{rest[1]}>;",
        f"From: \"{rng.choice(WORDS).title()}\" <{sender}>",
        f"To: {rest[0]}, {rest[1]}, {rest[5]}",
        f"Cc: <{rest[2]}>",
        f"Reply-To: {sender}",
        f"Subject: {sentence(rng, 5)}",
        "",
    ]
    for _ in range(rng.randrange(2, 8)):
        lines.append(sentence(rng, rng.randrange(4, 12)))
    lines.append(f"> On Monday {rest[3]} wrote:")
    lines.append(f"> {sentence(rng, 8)} write to {rest[4]}. or mailto:{sender}")
    lines.append("-- ")
    lines.append(f"{rng.choice(WORDS)} @ {rng.choice(WORDS)}, x@y, {sentence(rng, 3)}")
    lines.append("")
    return lines


def write_mail(root):
    rng = random.Random(1)
    pool = address_pool(rng, 170_000)
    pick = zipf_picker(rng, pool)
    target = 256 * MiB
    written = 0
    serial = 0
    index = 0
    while written < target:
        folder = os.path.join(root, f"box{index % 16:02d}", f"year{index % 5}")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"archive{index:04d}.mbox")
        kind = index % 40
        lines = []
        size = 0
        while size < 640 * 1024:
            message = mail_message(rng, pick, serial)
            serial += 1
            lines.extend(message)
            size += sum(len(line) + 2 for line in message)
        eol = "\r\n" if index % 2 else "\n"
        data = (eol.join(lines) + eol).encode("ascii")
        if kind == 7:
            data = data.decode("ascii").encode("utf-16-le")
        elif kind == 13:
            noise = bytes(rng.randrange(256) for _ in range(4096))
            data = noise * 16 + data[: len(data) // 2]
        with open(path, "wb") as out:
            out.write(data)
        written += len(data)
        index += 1


CODE = ["int main(int argc, char** argv) {", "    return 0;", "}", "for (auto& item : items) {",
        "    total += item.size();", "// TODO: check the bounds", "#include <vector>", "    if (x > y) swap(x, y);",
        "def handle(request):", "    return response", "    value = compute(a, b)  # cache it", ""]


def write_sparse(root):
    rng = random.Random(2)
    pool = address_pool(rng, 3_000)
    for index in range(8_000):
        folder = os.path.join(root, f"pkg{index % 50:02d}", f"src{index % 7}")
        os.makedirs(folder, exist_ok=True)
        lines = []
        size = 0
        next_at = rng.randrange(2048)
        while size < 15_700:
            line = rng.choice(CODE)
            if size >= next_at:
                line = f"// Maintainer: {rng.choice(pool)}"
                next_at = size + rng.randrange(1024, 3072)
            lines.append(line)
            size += len(line) + 1
        with open(os.path.join(folder, f"file{index:05d}.c"), "w") as out:
            out.write("\n".join(lines) + "\n")


def write_small(root):
    rng = random.Random(3)
    pool = address_pool(rng, 20_000)
    for index in range(50_000):
        folder = os.path.join(root, f"d{index % 100:02d}")
        os.makedirs(folder, exist_ok=True)
        lines = []
        size = 0
        while size < 4096 - 80:
            line = sentence(rng, 9)
            if rng.random() < 0.2:
                line += f" <{rng.choice(pool)}>"
            lines.append(line)
            size += len(line) + 1
        with open(os.path.join(folder, f"note{index:05d}.txt"), "w") as out:
            out.write("\n".join(lines) + "\n")


def encoded_message(rng, pick, serial):
    sender, *rest = pick(8)
    boundary = f"=_part{serial}"
    body = "\r\n".join(sentence(rng, rng.randrange(6, 14)) + f" write to {rest[i % 4]} now"
                        for i in range(rng.randrange(8, 30))) + "\r\n"
    name = base64.b64encode(f"{rng.choice(WORDS)} {sender}".encode()).decode()
    lines = [
        f"Return-Path: <{sender}>",
        f"From: =?utf-8?B?{name}?= <{sender}>",
        f"To: {rest[0]},",
        f" {rest[1]}, {rest[2]}",
        f"Subject: =?utf-8?Q?{sentence(rng, 4).replace(' ', '_')}?=",
        "MIME-Version: 1.0",
        f"Content-Type: multipart/mixed; boundary=\"{boundary}\"",
        "",
        "This is a message in MIME format.",
        f"--{boundary}",
        "Content-Type: text/plain; charset=utf-8",
    ]
    if serial % 2:
        lines += ["Content-Transfer-Encoding: base64", ""]
        lines += base64.encodebytes(body.encode()).decode().splitlines()
    else:
        lines += ["Content-Transfer-Encoding: quoted-printable", ""]
        lines += quopri.encodestring(body.encode()).decode().splitlines()
    if serial % 3 == 0:
        listing = "\r\n".join(f"{a}; {rng.choice(WORDS)}" for a in pick(40)) + "\r\n"
        data = listing.encode("utf-16") if serial % 6 == 0 else listing.encode()
        lines += [f"--{boundary}", "Content-Type: text/plain; name=\"list.txt\"",
                  "Content-Disposition: attachment; filename=\"list.txt\"", "Content-Transfer-Encoding: base64", ""]
        lines += base64.encodebytes(data).decode().splitlines()
    lines += [f"--{boundary}--", ""]
    return lines


def write_deepmail(root):
    rng = random.Random(4)
    pool = address_pool(rng, 120_000)
    pick = zipf_picker(rng, pool)
    os.makedirs(os.path.join(root, "eml"), exist_ok=True)
    serial = 0
    with open(os.path.join(root, "archive.mbox"), "wb") as out:
        written = 0
        while written < 200 * MiB:
            message = encoded_message(rng, pick, serial)
            data = ("\n".join([f"From {pick(1)[0]} Mon Jan  1 00:00:00 2024"] + message) + "\n").encode()
            out.write(data)
            written += len(data)
            serial += 1
    for index in range(2000):
        message = encoded_message(rng, pick, serial)
        serial += 1
        with open(os.path.join(root, "eml", f"message{index:04d}.eml"), "wb") as out:
            out.write(("\r\n".join(message) + "\r\n").encode())


def distinct_lines():
    rng = random.Random(5)
    first = ["alexander", "maria", "info", "sales", "support", "j.smith", "o.petrova", "office", "team-lead"]
    last = ["ivanov", "schmidt", "kowalska", "novak", "garcia", "dubois", "rossi", "smith"]
    lines = []
    for i in range(3_000_000):
        lines.append(f"{rng.choice(first)}.{rng.choice(last)}.{i:07d}@{rng.choice(DOMAINS)}\n")
    return lines


def write_distinct(root):
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "list.txt"), "w") as out:
        out.writelines(distinct_lines())


def write_million(root):
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "list.txt"), "w") as out:
        out.writelines(distinct_lines()[:1_000_000])


def write_distinct100(root):
    os.makedirs(root, exist_ok=True)
    lines = distinct_lines()
    step = len(lines) // 100
    for part in range(100):
        with open(os.path.join(root, f"part{part:03d}.txt"), "w") as out:
            out.writelines(lines[part * step:(part + 1) * step])


def docx(paragraphs, link):
    body = "".join(f"<w:p><w:r><w:t>{p[:len(p) // 2]}</w:t></w:r><w:r><w:t>{p[len(p) // 2:]}</w:t></w:r></w:p>"
                   for p in paragraphs)
    return {"[Content_Types].xml": "<?xml version=\"1.0\"?><Types/>",
            "word/document.xml": f"<?xml version=\"1.0\"?><w:document xmlns:w=\"w\"><w:body>{body}</w:body></w:document>",
            "word/_rels/document.xml.rels": f"<?xml version=\"1.0\"?><Relationships><Relationship Id=\"r1\" "
                                            f"Target=\"mailto:{link}\"/></Relationships>"}


def xlsx(cells):
    strings = "".join(f"<si><t>{c}</t></si>" for c in cells)
    return {"[Content_Types].xml": "<?xml version=\"1.0\"?><Types/>",
            "xl/sharedStrings.xml": f"<?xml version=\"1.0\"?><sst>{strings}</sst>"}


def odt(paragraphs):
    body = "".join(f"<text:p>{p}</text:p>" for p in paragraphs)
    return {"mimetype": "application/vnd.oasis.opendocument.text",
            "content.xml": f"<?xml version=\"1.0\"?><office:document-content xmlns:office=\"o\" xmlns:text=\"t\">"
                           f"<office:body><office:text>{body}</office:text></office:body></office:document-content>"}


def write_documents(root):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data"))
    from make_pdf import pdf
    rng = random.Random(6)
    pool = address_pool(rng, 20_000)
    pick = zipf_picker(rng, pool)
    os.makedirs(root, exist_ok=True)
    for index in range(3000):
        paragraphs = [f"{sentence(rng, 12)} write to {a} or call" for a in pick(30)]
        parts = [docx(paragraphs, pick(1)[0]), xlsx(pick(60)), odt(paragraphs)][index % 3]
        with zipfile.ZipFile(os.path.join(root, f"doc{index:04d}.{['docx', 'xlsx', 'odt'][index % 3]}"), "w",
                             zipfile.ZIP_DEFLATED) as archive:
            for name, text in parts.items():
                archive.writestr(name, text)
    for index in range(300):
        lines = [f"{sentence(rng, 6)} {a}" for a in pick(40)]
        with open(os.path.join(root, f"paper{index:03d}.pdf"), "wb") as out:
            out.write(pdf(lines, "mailto:" + pick(1)[0]))


def write_typeset(root):
    """Manual pages typeset into PDFs by groff, which justifies its lines and
    hyphenates words, addresses among them, by itself; beside the tree, the
    addresses the pages hold (`typeset.truth`)."""
    rng = random.Random(7)
    pick = zipf_picker(rng, address_pool(rng, 5000))
    os.makedirs(root, exist_ok=True)
    truth = set()
    for index in range(200):
        addresses = pick(30)
        truth.update(addresses)
        paragraphs = [f"{sentence(rng, 14)} write to <{a}> or {sentence(rng, 9)}" for a in addresses]
        source = f".TH PAGE{index} 1\n.SH NAME\npage{index} \\- a page\n.SH DESCRIPTION\n" + "\n.PP\n".join(paragraphs)
        typeset = subprocess.run(["groff", "-Tpdf", "-man"], input=(source + "\n").encode(), capture_output=True,
                                 check=True).stdout
        with open(os.path.join(root, f"page{index:03d}.pdf"), "wb") as out:
            out.write(typeset)
    with open(root.rstrip("/") + ".truth", "w") as out:
        out.write("".join(f"{a}\n" for a in sorted(truth)))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    output = sys.argv[1]
    trees = sys.argv[2:] or ["mail", "sparse", "small"]
    writers = {"mail": write_mail, "sparse": write_sparse, "small": write_small, "deepmail": write_deepmail,
               "distinct": write_distinct, "distinct100": write_distinct100, "million": write_million, "documents": write_documents,
               "typeset": write_typeset}
    for tree in trees:
        root = os.path.join(output, tree)
        if os.path.exists(os.path.join(root, ".complete")):
            continue
        writers[tree](root)
        open(os.path.join(root, ".complete"), "w").close()


if __name__ == "__main__":
    main()
