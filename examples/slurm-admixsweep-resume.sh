#!/bin/bash
# Slurm batch script for a sweep longer than one job may run: the sweep saves
# its progress in admixsweep.ckpt, stops cleanly when Slurm warns that the time
# limit is near, and the script submits itself again until the sweep is done.
# Every job continues where the last one stopped; the report line (in the
# .out file of the last job) is exactly that of one uninterrupted run, for
# any number of jobs, nodes or CPUs on the way.
# Submit from the directory that holds parameter.txt:
#   sbatch examples/slurm-admixsweep-resume.sh
#SBATCH --job-name=admixsweep
#SBATCH --nodes=4
#SBATCH --ntasks-per-node=1
#SBATCH --cpus-per-task=32
#SBATCH --time=04:00:00
#SBATCH --output=admixsweep-%j.out
#SBATCH --error=admixsweep-%j.err
# SIGUSR1 to this script (B:) 5 minutes before the limit: ample for the
# processes to finish their units in progress and write the checkpoint.
#SBATCH --signal=B:USR1@300
set -uo pipefail

# Where admixsweep-mpi was built (cmake -DADMIXSWEEP_MPI=ON).
ADMIXSWEEP_MPI=${ADMIXSWEEP_MPI:-$HOME/admixsweep/build-mpi/bin/admixsweep-mpi}

# mpirun forwards SIGUSR1 to every process (SIGTERM and SIGINT make it end
# the job itself), and admixsweep-mpi stops cleanly on it with status 3.
mpirun -n "$SLURM_NTASKS" --map-by ppr:1:node --bind-to none \
    "$ADMIXSWEEP_MPI" --threads "$SLURM_CPUS_PER_TASK" \
    --checkpoint admixsweep.ckpt --checkpoint-every 600 parameter.txt &
sweep=$!
trap 'kill -USR1 "$sweep"' USR1
# wait returns early when the trap runs; wait again for the real status.
status=0
while :; do
    wait "$sweep"
    status=$?
    kill -0 "$sweep" 2>/dev/null || break
done

case $status in
    0) echo "sweep complete" >&2 ;;
    3) # Stopped with its progress saved: continue in a new job.
       sbatch "$0" ;;
    *) echo "sweep failed with status $status; admixsweep.ckpt is left as it was" >&2 ;;
esac
exit "$status"
