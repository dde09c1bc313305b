# show_build_errors LOG (sourced, not run): prints the errors of a failed build kept in LOG,
# indented: from Ninja's first "FAILED:" on, or, without one (a configure error), the log's end.
show_build_errors() {
  if grep -q '^FAILED: ' "$1"; then
    sed -n '/^FAILED: /,$p' "$1" | grep -v '^ninja: build stopped' | head -n 80 | sed 's/^/   | /'
  else
    tail -n 30 "$1" | sed 's/^/   | /'
  fi
}
