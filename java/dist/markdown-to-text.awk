# Turns sections of a Markdown file into the plain text of the distribution's README files,
# so that a text shipped in the zip is made from the source tree's document and never kept
# twice. Usage:
#   awk -v sections='Settings|Faults|Playback (`playback=FILE`)' -f markdown-to-text.awk FILE.md
# keeps each section whose heading (without its #s) is one of the names given, up to the next
# heading of the same level or above; the names are matched whole, and a name that no heading
# has is an error (exit 1), so that a heading renamed in the document is noticed.
# In the text: headings are underlined; code marks (`), emphasis (* and **) and escapes go;
# a table of two columns becomes two aligned columns, a wider one a paragraph per row, its
# first cell alone on a line and the others indented below it, each named by its column (in
# a table of three, the last as it is: "Key | Default | Meaning"), wrapped to 92 characters. A few signs become ASCII (x for the multiplication
# sign, >= and <=, - for the dashes).
BEGIN {
    count = split(sections, wanted, "|")
    for (i = 1; i <= count; i++) keep[wanted[i]] = 1
    level = 0      # the level of the section being kept, 0 when none is
    inTable = 0
}

# The text without its marks. Between code marks (`...`) the text stays as it is (`*out`);
# outside them ** goes, a word in single * is put in quotes, and escapes go.
function plain(text,    parts, n, i, out) {
    gsub(/×/, "x", text)
    gsub(/≥/, ">=", text)
    gsub(/≤/, "<=", text)
    gsub(/−/, "-", text)
    gsub(/–/, "-", text)
    gsub(/—/, "-", text)
    n = split(text, parts, "`")
    out = ""
    for (i = 1; i <= n; i++) {
        if (i % 2 == 1) {
            gsub(/\*\*/, "", parts[i])
            gsub(/\*/, "\"", parts[i])
            gsub(/\\/, "", parts[i])
        }
        out = out parts[i]
    }
    return out
}

function trim(text) {
    sub(/^[ \t]+/, "", text)
    sub(/[ \t]+$/, "", text)
    return text
}

# Prints text as words wrapped to 92 characters, each line starting with indent.
function wrap(indent, text,    words, n, i, line) {
    n = split(text, words, " ")
    line = indent
    for (i = 1; i <= n; i++) {
        if (length(line) > length(indent) && length(line) + 1 + length(words[i]) > 92) {
            print line
            line = indent
        }
        line = line (length(line) > length(indent) ? " " : "") words[i]
    }
    if (length(line) > length(indent)) print line
}

# The cells of a table row "| a | b |", into cells[1..n]; returns n.
function cellsOf(row, cells,    n, i, parts, count) {
    row = trim(row)
    sub(/^\|/, "", row)
    sub(/\|$/, "", row)
    count = split(row, parts, "|")
    for (i = 1; i <= count; i++) cells[i] = trim(plain(parts[i]))
    return count
}

function flushTable(    i, j, width, line, last) {
    if (!inTable) return
    if (columns == 2) {
        width = 0
        for (i = 1; i <= rows; i++) if (length(table[i, 1]) > width) width = length(table[i, 1])
        for (i = 1; i <= rows; i++) printf "  %-" width "s   %s\n", table[i, 1], table[i, 2]
    } else {
        for (i = 1; i <= rows; i++) {
            print "  " table[i, 1]
            line = ""
            last = columns == 3 ? 2 : columns
            for (j = 2; j <= last; j++) {
                line = line (j > 2 ? " " : "") header[j] ": " table[i, j]
                if (line !~ /[.!?]$/) line = line "."
            }
            if (columns == 3) line = line " " table[i, 3]
            wrap("        ", line)
        }
    }
    inTable = 0
}

/^#+ / {
    flushTable()
    match($0, /^#+/)
    headingLevel = RLENGTH
    title = substr($0, RLENGTH + 2)
    if (level > 0 && headingLevel <= level) level = 0
    if (level == 0 && (title in keep)) {
        level = headingLevel
        found[title] = 1
    }
    if (level > 0) {
        name = plain(title)
        underline = name
        gsub(/./, headingLevel <= 2 ? "=" : "-", underline)
        printf "\n%s\n%s\n\n", name, underline
        afterHeading = 1
    }
    next
}

level > 0 && afterHeading && /^[ \t]*$/ { next }
{ afterHeading = 0 }

level == 0 { next }

/^[ \t]*\|/ {
    if (!inTable) {
        inTable = 1
        rows = 0
        columns = cellsOf($0, header)
        next
    }
    if ($0 ~ /^[ \t]*\|[- :|]+\|[ \t]*$/) next
    rows++
    n = cellsOf($0, cell)
    for (i = 1; i <= columns; i++) table[rows, i] = (i <= n ? cell[i] : "")
    next
}

{
    flushTable()
    print plain($0)
}

END {
    flushTable()
    for (i = 1; i <= count; i++) {
        if (!(wanted[i] in found)) {
            print "markdown-to-text: no section \"" wanted[i] "\" in " FILENAME > "/dev/stderr"
            exit 1
        }
    }
}
