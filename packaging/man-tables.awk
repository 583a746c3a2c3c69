# Fills the manual page's controls table in from README.md, so the table is
# written once (and held against the game's own by the tests): the first
# table under "## Controls" replaces the line @CONTROLS_TABLE@ of the page.
#   awk -f man-tables.awk README.md crawlway.6.in > crawlway.6.in.out

# A Markdown cell as roff text: the README's arrows and dashes as groff's
# named glyphs, code as bold, and a leading dot or quote kept literal.
function roff(cell) {
    gsub(/^ +| +$/, "", cell)
    gsub(/↑/, "\\(ua", cell)
    gsub(/←/, "\\(<-", cell)
    gsub(/↓/, "\\(da", cell)
    gsub(/→/, "\\(->", cell)
    gsub(/—/, "\\(em", cell)
    gsub(/×/, "\\(mu", cell)
    while (match(cell, /`[^`]*`/))
        cell = substr(cell, 1, RSTART - 1) "\\fB" substr(cell, RSTART + 1, RLENGTH - 2) "\\fR" substr(cell, RSTART + RLENGTH)
    if (cell ~ /^[.']/)
        cell = "\\&" cell
    return cell
}

# A tbl table: short columns as they are, long ones as text blocks that wrap
# within the page's width, left-aligned and unhyphenated so nothing has to be
# stretched to fit.
function table(t,    r, c, wide, format, out, cell) {
    for (c = 1; c <= ncols[t]; ++c) {
        wide[c] = 0
        for (r = 1; r <= nrows[t]; ++r)
            if (length(cells[t, r, c]) > 14)
                wide[c] = 1
        format = format (c > 1 ? " " : "") (wide[c] ? "lx" : "l")
    }
    out = ".na\n.nh\n.TS\nallbox tab(\t);\n" format "."
    for (r = 1; r <= nrows[t]; ++r) {
        out = out "\n"
        for (c = 1; c <= ncols[t]; ++c) {
            cell = roff(cells[t, r, c])
            if (r == 1)
                cell = "\\fB" cell "\\fR"
            out = out (c > 1 ? "\t" : "") (wide[c] ? "T{\n" cell "\nT}" : cell)
        }
    }
    return out "\n.TE\n.hy\n.ad"
}

FNR == NR {
    if (/^#/)
        inControls = ($0 == "## Controls")
    if (inControls && /^\|/) {
        if (!inTable) {
            inTable = 1
            ++tables
        }
        if ($0 !~ /^\|[-| :]*$/) {
            n = split($0, parts, "|")
            ncols[tables] = n - 2
            ++nrows[tables]
            for (c = 2; c < n; ++c)
                cells[tables, nrows[tables], c - 1] = parts[c]
        }
    } else {
        inTable = 0
    }
    next
}

tables < 1 {
    print "man-tables.awk: no table under ## Controls in " ARGV[1] > "/dev/stderr"
    exit 1
}
$0 == "@CONTROLS_TABLE@" { print table(1); next }
{ print }
