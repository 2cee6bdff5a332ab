#!/bin/bash
# Slurm batch script: one sweep of parameter.txt spread over 4 nodes, one
# admixsweep-mpi process per node using all the CPUs Slurm gives it.
# Submit from the directory that holds parameter.txt:
#   sbatch examples/slurm-admixsweep.sh
# The report line lands in admixsweep-<jobid>.out.
#SBATCH --job-name=admixsweep
#SBATCH --nodes=4
#SBATCH --ntasks-per-node=1
#SBATCH --cpus-per-task=32
#SBATCH --time=04:00:00
#SBATCH --output=admixsweep-%j.out
#SBATCH --error=admixsweep-%j.err
set -euo pipefail

# The installed admixsweep-mpi, else where it was built (cmake -DADMIXSWEEP_MPI=ON).
ADMIXSWEEP_MPI=${ADMIXSWEEP_MPI:-$(command -v admixsweep-mpi ||
    echo "$HOME/admixsweep/build-mpi/bin/admixsweep-mpi")}

# mpirun takes the nodes from the allocation. --bind-to none leaves each
# process free to use all its CPUs; --threads sets how many it starts.
mpirun -n "$SLURM_NTASKS" --map-by ppr:1:node --bind-to none \
    "$ADMIXSWEEP_MPI" --threads "$SLURM_CPUS_PER_TASK" parameter.txt
