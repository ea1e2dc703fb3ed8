#!/bin/sh
# A help2man include file with the --help of each subcommand of a program,
# as a section of its own, kept as printed.
#   cmake/help2man-subcommands.sh PROGRAM OUTPUT SUBCOMMAND...
set -e
program=$1
out=$2
shift 2
: >"$out"
for sub in "$@"; do
  printf '[COMANDO %s]\n.nf\n' "$(echo "$sub" | tr '[:lower:]' '[:upper:]')" >>"$out"
  # A line that starts with a dot or a quote would be read as a request.
  # The usage line names the program as a user calls it, not by its build path.
  "$program" "$sub" --help | sed -e "s|$program|$(basename "$program")|g" \
    -e 's/\\/\\e/g' -e 's/^\([.'\'']\)/\\\&\1/' >>"$out"
  printf '.fi\n\n' >>"$out"
done
