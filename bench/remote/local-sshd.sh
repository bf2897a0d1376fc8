# Sourced by the remote benchmarks: a local sshd on a free port with throw-away keys in a temporary
# folder, and a relay in front of it that delays each direction by $delay ms.
# Sets: work (the temporary folder, removed on exit), port, relay_port, ssh_config, pids.
# Needs: relay (the built duoscope-bench-delay-relay), delay.
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
ssh-keygen -q -t ed25519 -N '' -f "$work/host"
ssh-keygen -q -t ed25519 -N '' -f "$work/user"
cp "$work/user.pub" "$work/authorized_keys"
port="$(free_port)"
relay_port="$(free_port)"
mkdir -p /run/sshd 2>/dev/null || true
cat >"$work/sshd_config" <<CONFIG
Port $port
ListenAddress 127.0.0.1
HostKey $work/host
AuthorizedKeysFile $work/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
UseDNS no
PidFile none
Subsystem sftp internal-sftp
CONFIG
for p in "$port" "$relay_port"; do echo "[127.0.0.1]:$p $(cat "$work/host.pub")"; done >"$work/known_hosts"
ssh_config="$work/ssh_config"
cat >"$ssh_config" <<CONFIG
Host *
  IdentityFile $work/user
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  GlobalKnownHostsFile /dev/null
  BatchMode yes
  LogLevel ERROR
CONFIG
/usr/sbin/sshd -D -f "$work/sshd_config" -E "$work/sshd.log" &
pids+=($!)
"$relay" "$relay_port" "$port" "$delay" >"$work/relay.out" &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$work/relay.out" 2>/dev/null && break; sleep 0.1; done
sleep 0.5
