#!/bin/sh
# Stands in for the user's web browser: appends one line to the log named by the first
# argument, holding the number of the other arguments and then each of them, split by tabs.
# One write per call, so a reader never sees half a line.
log="$1"
shift
line="$#"
for a in "$@"; do line="$line	$a"; done
printf '%s\n' "$line" >>"$log"
