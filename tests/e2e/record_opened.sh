#!/bin/sh
# Stands in for the user's web browser: appends its argument count and arguments,
# one per line after a header line, to the log named by the first argument.
log="$1"
shift
{
  printf 'argc=%s\n' "$#"
  for a in "$@"; do printf '%s\n' "$a"; done
} >>"$log"
