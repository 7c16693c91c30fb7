"""Markdown of README.md and docs/ as the plain text of a zip's README.txt, for Notepad and for
`type README.txt` in a console: ASCII only, refilled to at most 79 columns, CR LF line endings."""
import os
import re
import sys
import textwrap

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# `type README.txt` in a console of 80 columns breaks no word.
WIDTH = 79


def fail(message):
    sys.exit(f"{os.path.basename(sys.argv[0])}: {message}")


# Notepad and the console's code page show ASCII alike.
ASCII = {"\u00d7": "x", "\u2212": "-", "\u2026": "...", "\u00b2": "^2", "\u2013": "-", "\u2014": "-",
         "\u2018": "'", "\u2019": "'", "\u201c": '"', "\u201d": '"', "\u2264": "<=", "\u2265": ">="}


def plain(text):
    """Inline Markdown as plain text: code spans and strong emphasis lose their marks, a link keeps
    its text alone (the documents it leads to are parts of this same text, or not in the zip)."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"`([^`]*)`", r"\1", text)
    return re.sub(r"\*\*([^*]*)\*\*", r"\1", text)


def wrapped(text, first, rest, width=WIDTH, cut=False):
    """Text filled into lines of at most width columns, starting with first, then rest. A word
    longer than a line is cut only when cut says so (code); prose keeps its paths whole."""
    return textwrap.wrap(text, width, initial_indent=first, subsequent_indent=rest,
                         break_long_words=cut, break_on_hyphens=False) or [first.rstrip()]


def table(rows):
    """A Markdown table, its columns aligned again once the marks are gone; where the table is
    wider than a line, the widest columns wrap their cells, and a rule parts the rows."""
    indent = rows[0][:len(rows[0]) - len(rows[0].lstrip())]
    cells = [[plain(c.strip()) for c in row.strip().strip("|").split("|")] for row in rows]
    cells = [row for row in cells if not all(re.fullmatch(r":?-+:?", c) for c in row)]
    columns = range(len(cells[0]))
    widths = [max(len(row[i]) for row in cells) for i in columns]
    narrowest = [max(len(word) for row in cells for word in row[i].split() or [""]) for i in columns]
    room = WIDTH - len(indent) - 3 * (len(widths) - 1)
    while sum(widths) > room:
        shrinkable = [i for i in columns if widths[i] > narrowest[i]]
        if not shrinkable:
            fail(f"a table does not fit into {WIDTH} columns: {rows[0].strip()}")
        widest = max(shrinkable, key=lambda i: widths[i])
        widths[widest] -= 1
    rule = indent + "-+-".join("-" * w for w in widths)
    out = []
    for row in cells:
        parts = [textwrap.wrap(c, w, break_on_hyphens=False) or [""] for c, w in zip(row, widths)]
        height = max(len(p) for p in parts)
        out.append([indent + " | ".join((p[k] if k < len(p) else "").ljust(w) for p, w in zip(parts, widths))
                    .rstrip() for k in range(height)])
    tall = any(len(lines) > 1 for lines in out)
    result = out[0] + [rule]
    for number, lines in enumerate(out[1:]):
        if tall and number > 0:
            result.append(rule)
        result += lines
    return result


ITEM = re.compile(r"^(\s*)([-*]|\d+\.)\s+")


def paragraph(lines):
    """Prose lines, refilled: a list item hangs under its text, a plain paragraph keeps its
    indent. A code span may run across a line break, so the marks go once the lines are joined."""
    items = []
    for line in lines:
        if ITEM.match(line) or not items:
            items.append([line])
        else:
            items[-1].append(line)
    out = []
    for item in items:
        found = ITEM.match(item[0])
        if found:
            first = found.group(1) + found.group(2) + " "
            rest = " " * len(first)
            text = item[0][found.end():]
        else:
            first = rest = item[0][:len(item[0]) - len(item[0].lstrip())]
            text = item[0].strip()
        text = " ".join([text] + [line.strip() for line in item[1:]])
        out += wrapped(plain(text), first, rest)
    return out


def level(line):
    return len(line) - len(line.lstrip("#"))


def headings(lines):
    """Each line's heading level, 0 for text and for every line of a code block."""
    levels, in_code = [], False
    for line in lines:
        if line.startswith("```"):
            in_code = not in_code
        levels.append(level(line) if not in_code and line.startswith("#") else 0)
    return levels


def part(path, section=None, until=None):
    """The lines of one file of the repository, or of one section of it down to the next heading of
    its level or above, or only those before the heading until; a document of docs/ with each
    heading one level down."""
    with open(os.path.join(REPO, path), encoding="utf-8") as f:
        lines = f.read().splitlines()
    levels = headings(lines)

    def found(name):
        at = [i for i, line in enumerate(lines) if levels[i] and line[levels[i]:].strip() == name]
        if not at:
            fail(f"{path} has no section {name}")
        return at[0]

    if section is not None:
        start = found(section)
        end = next((i for i in range(start + 1, len(lines)) if 0 < levels[i] <= levels[start]), len(lines))
        lines, levels = lines[start:end], levels[start:end]
    if until is not None:
        end = found(until)
        lines, levels = lines[:end], levels[:end]
    if path.startswith("docs/"):
        lines = ["#" + line if levels[i] else line for i, line in enumerate(lines)]
    return lines


# Before a code block or a paragraph that the plain text cannot hold (a name outside ASCII): the
# block is left out, and the words around it say what it shows.
NOT_IN_THE_ZIP = "<!-- not in the zip -->"


def without_marked_blocks(lines):
    out, at = [], 0
    while at < len(lines):
        if lines[at].strip() != NOT_IN_THE_ZIP:
            out.append(lines[at])
            at += 1
            continue
        if at + 1 >= len(lines) or not lines[at + 1].strip():
            fail(f"{NOT_IN_THE_ZIP} stands before no block")
        if lines[at + 1].startswith("```"):
            end = next((i for i in range(at + 2, len(lines)) if lines[i].startswith("```")), None)
            if end is None:
                fail(f"the code block after {NOT_IN_THE_ZIP} has no end")
        else:
            end = next((i for i in range(at + 1, len(lines)) if not lines[i].strip()), len(lines)) - 1
        at = end + 1
    return out


def text(file_name, heading, lines):
    """The bytes of the file file_name: the heading, underlined, then the Markdown lines as plain
    text; the file is refused when a line or a character does not fit."""
    out = [heading, "=" * len(heading)]
    # Plain characters first: their lengths are the ones the lines are filled with.
    lines = ["".join(ASCII.get(c, c) for c in line) for line in without_marked_blocks(lines)]
    in_code, rows, prose, indent = False, [], [], "    "
    for number, line in enumerate(lines + [""]):
        is_row = not in_code and line.lstrip().startswith("|")
        if rows and not is_row:
            out += table(rows)
            rows = []
        if prose and (is_row or not line.strip() or line.startswith(("#", "```"))):
            out += paragraph(prose)
            prose = []
        if line.startswith("```"):
            in_code = not in_code
            if in_code:
                block = lines[number + 1:next((i for i in range(number + 1, len(lines))
                                                if lines[i].startswith("```")), len(lines))]
                # Indented by four, or by as few as keep each line whole, as a program printed it.
                indent = " " * max(0, min(4, WIDTH - max((len(b) for b in block), default=0)))
        elif in_code:
            # A line wider than a line of the text goes on under itself, indented.
            lead_blanks = (indent or "    ") + line[:len(line) - len(line.lstrip())]
            out += wrapped(line.strip(), lead_blanks, lead_blanks + "  ", cut=True) if line else [""]
        elif is_row:
            rows.append(line)
        elif line.startswith("#"):
            rank, name = level(line), plain(line.lstrip("#").strip())
            out += [name, ("=" if rank == 2 else "-" if rank == 3 else ".") * len(name)]
        elif line.strip():
            prose.append(line)
        else:
            out.append("")
    result = re.sub(r"\n{3,}", "\n\n", "\n".join(out)).strip() + "\n"
    odd = sorted({c for c in result if ord(c) > 126 or (ord(c) < 32 and c != "\n")})
    if odd:
        fail(f"{file_name} would hold characters without a plain form: {odd}")
    wide = [line for line in result.split("\n") if len(line) > WIDTH]
    if wide:
        fail(f"{file_name} would hold {len(wide)} lines wider than {WIDTH} columns, the first: {wide[0]}")
    return result.replace("\n", "\r\n").encode("ascii")
