#!/bin/sh
# Refines members FIRST to LAST of the series as independent jobs, each from
# al_series.pcr as it stands (not from the result of the member before), as
# many at a time as the machine has cores, with GNU parallel; then prints
# the table of their results.  Member n runs in the folder run_n as job
# al_n on the data file al_n.dat.
#   sh run-independent.sh PROGRAM FIRST LAST
set -eu
program=$(readlink -f "$1")
first=$2
last=$3
seq "$first" "$last" | parallel --halt now,fail=1 \
  "mkdir -p run_{} && cp al_series.pcr run_{}/al_{}.pcr && cd run_{} && '$program' al_{} ../al_{}.dat > al_{}.screen 2>&1"
sums=""
for n in $(seq "$first" "$last"); do sums="$sums run_$n/al_$n.sum"; done
# shellcheck disable=SC2086
sh gather.sh $sums
