#!/usr/bin/env bash
# Sets up a Mosquitto broker for a hatchery in FOLDER: TLS only, a login for the hatchery view
# and for each incubator named, and rules by which each incubator may write only
# ovistat/<its own name>/# and the hatchery view may only read ovistat/#. Makes:
#   ca.crt                the authority each program trusts ("Центр сертифікації" on the
#                         "Публікація" page); ca.key stays here, with the broker
#   server.crt server.key the broker's certificate, for every --host given (and 127.0.0.1)
#   passwords acl         Mosquitto's password file (hashed) and its access rules
#   logins/NAME           each login's password in the clear, readable by you alone: enter it
#                         on that program's "Публікація" page; a second run keeps it
#   mosquitto.conf        start the broker with: mosquitto -c FOLDER/mosquitto.conf
# Usage: scripts/hatchery-broker.sh [--port N] [--bind ADDRESS] [--host NAME]... FOLDER NAME...
# The incubator's name is its login: the broker checks that it publishes under its own name.
set -euo pipefail
port=8883
bind=
hosts=()
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port=$2; shift 2 ;;
    --port=*) port=${1#*=}; shift ;;
    --bind) bind=$2; shift 2 ;;
    --bind=*) bind=${1#*=}; shift ;;
    --host) hosts+=("$2"); shift 2 ;;
    --host=*) hosts+=("${1#*=}"); shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ]; then
  echo "usage: $0 [--port N] [--bind ADDRESS] [--host NAME]... FOLDER INCUBATOR-NAME..." >&2
  exit 2
fi
folder=$1
shift
for name in "$@" hatchery; do
  # The broker's rules name the login in a topic: it must be one level, no wildcard.
  case "$name" in
    ''|*/*|*+*|*'#'*|*' '*) echo "$0: '$name' cannot be a login and a topic level" >&2; exit 2 ;;
  esac
done
mkdir -p "$folder/logins"
chmod 700 "$folder" "$folder/logins"
folder=$(cd "$folder" && pwd)
umask 077

openssl=$(command -v openssl)
passwd_tool=$(command -v mosquitto_passwd || echo /usr/bin/mosquitto_passwd)
key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
if [ ! -f "$folder/ca.crt" ]; then
  "$openssl" req -x509 "${key[@]}" -keyout "$folder/ca.key" -out "$folder/ca.crt" -days 3650 \
    -subj "/CN=ovistat hatchery authority" 2>/dev/null
fi
names="IP:127.0.0.1,DNS:localhost"
for host in "${hosts[@]}"; do
  if [[ "$host" =~ ^[0-9.]+$|: ]]; then names+=",IP:$host"; else names+=",DNS:$host"; fi
done
echo "subjectAltName=$names" >"$folder/server.ext"
"$openssl" req "${key[@]}" -keyout "$folder/server.key" -out "$folder/server.csr" \
  -subj "/CN=${hosts[0]:-127.0.0.1}" 2>/dev/null
"$openssl" x509 -req -in "$folder/server.csr" -CA "$folder/ca.crt" -CAkey "$folder/ca.key" \
  -CAcreateserial -out "$folder/server.crt" -days 825 -extfile "$folder/server.ext" 2>/dev/null
chmod 644 "$folder/ca.crt" "$folder/server.crt"

rm -f "$folder/passwords"
touch "$folder/passwords"
{
  echo "# The hatchery view reads every incubator and writes nothing."
  echo "user hatchery"
  echo "topic read ovistat/#"
} >"$folder/acl"
for name in hatchery "$@"; do
  if [ ! -s "$folder/logins/$name" ]; then
    "$openssl" rand -base64 18 | tr -d '\n' >"$folder/logins/$name"
  fi
  printf '%s:%s\n' "$name" "$(cat "$folder/logins/$name")" >>"$folder/passwords"
  if [ "$name" != hatchery ]; then
    printf '\n# %s publishes its own topics only: status, live, alarm, schedule.\nuser %s\ntopic write ovistat/%s/#\n' \
      "$name" "$name" "$name" >>"$folder/acl"
  fi
done
# Hashed in place: no password on a command line, where every user's process list shows it.
"$passwd_tool" -U "$folder/passwords"

{
  echo "listener $port${bind:+ $bind}"
  echo "cafile $folder/ca.crt"
  echo "certfile $folder/server.crt"
  echo "keyfile $folder/server.key"
  echo "tls_version tlsv1.2"
  echo "allow_anonymous false"
  echo "password_file $folder/passwords"
  echo "acl_file $folder/acl"
  echo "persistence true"
  echo "persistence_location $folder/"
  # Started as root, the broker would drop to a user who cannot read this folder.
  [ "$(id -u)" -eq 0 ] && echo "user root"
  echo "log_dest file $folder/mosquitto.log"
} >"$folder/mosquitto.conf"
echo "broker set up in $folder: mosquitto -c $folder/mosquitto.conf"
