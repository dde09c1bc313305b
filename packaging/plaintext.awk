# Turns the reference part of docs/commands.md (Markdown: headings, paragraphs and tables) into plain
# text for a text viewer, 78 columns wide: a heading underlined; a paragraph wrapped again; a
# code mark dropped (in a paragraph, code with a blank in it is put in double quotes); each
# table row an entry: its first cell (with its default, where the table has three columns),
# then its text indented below.
function plain(text, quote,    out, at, code) {
  gsub(/\\\|/, "|", text)
  out = ""
  while ((at = index(text, "`")) > 0) {
    out = out substr(text, 1, at - 1)
    text = substr(text, at + 1)
    at = index(text, "`")
    if (at == 0) break
    code = substr(text, 1, at - 1)
    out = out (quote && code ~ / / ? "\"" code "\"" : code)
    text = substr(text, at + 1)
  }
  return out text
}
function trim(text) {
  sub(/^[ \t]+/, "", text)
  sub(/[ \t]+$/, "", text)
  return text
}
# Prints text wrapped to 78 columns, each line after indent.
function wrap(indent, text,    words, n, i, line) {
  n = split(text, words, " ")
  line = indent
  for (i = 1; i <= n; i++) {
    if (line != indent && length(line) + 1 + length(words[i]) > 78) {
      print line
      line = indent
    }
    line = line (line == indent ? "" : " ") words[i]
  }
  if (line != indent) print line
}
function flush() {
  if (paragraph != "") wrap("", plain(paragraph, 1))
  paragraph = ""
}
/^## / {
  flush()
  title = plain(substr($0, 4), 0)
  print title
  rule = title
  gsub(/./, "-", rule)
  print rule
  next
}
/^\|/ {
  flush()
  row = substr($0, 2)
  gsub(/\\\|/, "\001", row)  # an escaped bar is no cell border
  n = split(row, cells, "|")
  for (i = 1; i <= n; i++) {
    gsub("\001", "\\|", cells[i])
    cells[i] = trim(plain(cells[i], 0))
  }
  if (n > 0 && cells[n] == "") n--
  if (!inTable) {  # the head row; the rule row follows
    inTable = 1
    columns = n
    getline
    next
  }
  if (columns == 3) {
    print "  " cells[1] " (default: " (cells[2] == "(empty)" ? "empty" : cells[2]) ")"
    wrap("        ", cells[3])
  } else {
    print "  " cells[1]
    wrap("        ", cells[2])
  }
  next
}
/^[ \t]*$/ {
  flush()
  inTable = 0
  print ""
  next
}
{
  inTable = 0
  paragraph = paragraph (paragraph == "" ? "" : " ") trim($0)
}
END { flush() }
