#!/bin/sh
# The members of the series as a Slurm job array: one task per member, each
# refining from al_series.pcr as it stands.  Submit it from this folder, with
# dalverin on the PATH of the compute nodes:
#   sbatch series.slurm
# and when every task has ended, gather the results:
#   sh gather.sh run_*/al_*.sum
#SBATCH --job-name=al-series
#SBATCH --array=1-5
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --time=00:10:00
#SBATCH --output=al-series_%a.log
set -eu
n=$SLURM_ARRAY_TASK_ID
mkdir -p "run_$n"
cp al_series.pcr "run_$n/al_$n.pcr"
cd "run_$n"
dalverin "al_$n" "../al_$n.dat" > "al_$n.screen" 2>&1
