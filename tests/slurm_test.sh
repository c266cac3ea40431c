#!/usr/bin/env bash
# The shipped Slurm job script on a real single-node Slurm cluster that this
# test starts itself (munged, slurmctld, slurmd; no systemd): its merged lists
# equal one run's, and a task that fails fails the job, with nothing merged.
# Needs root (the daemons and their throwaway key); skipped otherwise.
# Usage: slurm_test.sh VORLIX_CLI VORLIX_SLURM
set -uo pipefail
cli=$1
script=$2
skip=77

if [ "$(id -u)" != 0 ]; then echo "skipped: starting a Slurm cluster needs root"; exit "$skip"; fi
for tool in munged slurmctld slurmd sbatch squeue scontrol sinfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit "$skip"; }
done

work=$(mktemp -d)
# munged runs as its own user, who must pass through every folder to the socket.
chmod 755 "$work"
cluster=$work/cluster
mkdir -p "$cluster"/{state,spool,log} "$cluster/munge" "$cluster/socket"

# Polls `condition` every tenth of a second for up to `seconds`.
wait_for() { # seconds condition...
    local tries=$(($1 * 10))
    shift
    for ((; tries > 0; tries--)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

daemon_gone() { ! kill -0 "$1" 2>/dev/null; }

stop_daemon() { # pid file
    [ -s "$1" ] || return 0
    local pid
    pid=$(cat "$1")
    wait_for 30 daemon_gone "$pid" || kill -KILL "$pid" 2>/dev/null
}

shutdown_cluster() {
    if [ -n "${SLURM_CONF:-}" ]; then
        scontrol shutdown >/dev/null 2>&1
        stop_daemon "$cluster/slurmctld.pid"
        stop_daemon "$cluster/slurmd.pid"
    fi
    if [ -s "$cluster/munge/munged.pid" ]; then
        local munged
        munged=$(cat "$cluster/munge/munged.pid")
        kill -TERM "$munged" 2>/dev/null
        wait_for 30 daemon_gone "$munged" || kill -KILL "$munged" 2>/dev/null
    fi
    rm -rf "$work"
}
trap shutdown_cluster EXIT
# A timeout ends the test by a signal: the daemons go all the same.
trap "exit 1" INT TERM HUP

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_cluster() {
    chown munge:munge "$cluster/munge" "$cluster/socket"
    chmod 700 "$cluster/munge"
    head -c 1024 /dev/urandom >"$cluster/munge/munge.key"
    chown munge:munge "$cluster/munge/munge.key"
    chmod 400 "$cluster/munge/munge.key"
    runuser -u munge -- munged --key-file="$cluster/munge/munge.key" --socket="$cluster/socket/munge.socket" \
        --pid-file="$cluster/munge/munged.pid" --log-file="$cluster/munge/munged.log" \
        --seed-file="$cluster/munge/munged.seed" || return 1

    local host
    host=$(hostname -s)
    cat >"$cluster/slurm.conf" <<CONF
ClusterName=vorlixtest
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$cluster/socket/munge.socket
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/log/slurmctld.log
SlurmdLogFile=$cluster/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
MinJobAge=600
MailProg=/bin/true
NodeName=$host NodeAddr=127.0.0.1 CPUs=8 State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
    export SLURM_CONF=$cluster/slurm.conf
    slurmctld -i && slurmd || return 1
    wait_for 60 node_idle
}

node_idle() { [ "$(sinfo -h -o %T 2>/dev/null)" = idle ]; }
queue_empty() { [ -z "$(squeue -h -o %i 2>/dev/null)" ] && squeue >/dev/null 2>&1; }
job_state() { scontrol show job "$1" | grep -o 'JobState=[A-Z_]*' | head -n 1 | cut -d= -f2; }

if ! start_cluster; then
    echo "FAIL: the cluster did not start"
    tail -n 20 "$cluster"/log/*.log "$cluster/munge/munged.log" 2>/dev/null
    exit 1
fi

tree=$work/tree
python3 "$(dirname "$0")/shard_tree.py" "$tree"
export VORLIX_CLI=$cli
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# The whole recipe: list, an array of shards, the merge after them all.
read -r _ _ merge < <("$script" --shards 4 --cpus 2 --deep --out "$work/run" -- "$tree")
wait_for 120 queue_empty || fail "the jobs did not end in time"
[ "$(job_state "$merge")" = COMPLETED ] || fail "the merge job ended $(job_state "$merge")"
"$cli" -q --deep --format tsv -o "$work/one-good.tsv" --bad-output "$work/one-bad.tsv" "$tree"
"$cli" -q --deep -o "$work/one-good.txt" --bad-output "$work/one-bad.txt" "$tree"
for list in good.tsv bad.tsv good.txt bad.txt; do
    cmp -s "$work/one-$list" "$work/run/$list" || fail "the merged $list differs from one run's"
done
[ "$(find "$work/run/shards" -type f -size +0 | wc -l)" = 4 ] || fail "not every shard had files"
grep -qF 'line\nbreak' "$work/run/good.tsv" || fail "a name with a line break was lost"

# A task that cannot write its list fails the job: the merge never runs.
mkdir -p "$work/broken/parts/good-1.tsv"
read -r _ _ merge < <("$script" --shards 4 --out "$work/broken" -- "$tree")
wait_for 120 queue_empty || fail "the failing jobs did not end in time"
state=$(job_state "$merge")
[ "$state" != COMPLETED ] && [ -n "$state" ] || fail "the merge after a failed task ended '$state'"
[ ! -e "$work/broken/good.tsv" ] || fail "a merge was written from a part of the shards"

[ "$failed" = 0 ] && echo "slurm: 4 shards merged on a Slurm cluster give one run's lists; a failed task fails the job"
exit "$failed"
