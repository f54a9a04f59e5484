#!/bin/sh
# Gathers the summaries (.sum files) of refinements into one table: one line
# per file, with the job's name, chi2 over all points, the first cell
# parameter of the first phase and its standard deviation.
#   sh gather.sh run_1/al_1.sum run_2/al_2.sum ...
printf '%-10s %8s %10s %9s\n' job chi2 a sigma_a
for f in "$@"; do
  awk -v name="$(basename "$f" .sum)" '
    /=> Cell parameters/ && a == "" { getline; a = $1; s = $2 }
    /=> Rp:/ && /L.S. refinement/ && chi == "" {
      for (i = 1; i < NF; i++) if ($i == "Chi2:") chi = $(i + 1) }
    END { printf "%-10s %8s %10s %9s\n", name, chi, a, s }' "$f"
done
