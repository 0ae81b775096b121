#!/bin/sh
MORVANE=/usr/bin/morvane
# Zabbix external check: one run of Morvane in its JSON flavour, for Zabbix's template
# "S7 timers by Morvane". Install it into the server's (or proxy's) ExternalScripts folder.
#
#   morvane.sh <profile path> [<parameters>...]
#   e.g. morvane.sh /etc/morvane/Plant1.Prf Strt=10,No=8
#
# The run takes place in a private home directory of its own, marked for the JSON flavour, that
# holds a link to the profile under the profile's own file name; it is removed afterwards (so a
# trace asked for with Profiler.Prf is not kept). Standard error stays out of the value, which
# Zabbix would otherwise append to it. A run that has not ended after BOUND seconds is stopped,
# below the largest Timeout of Zabbix (30 s); the program itself ends every run within 20 s. Where
# the program gives no output, an UNKNOWN object takes its place.
BOUND=25

unknown() {
  printf '{"state":"UNKNOWN","text":"%s","channels":[],"errors":[{"kind":"internal","text":"%s"}]}\n' "$1" "$1"
  exit 0
}

[ "$#" -ge 1 ] || unknown "morvane.sh: no profile given"
case $1 in
  /*) profile=$1 ;;
  *) profile=$PWD/$1 ;;
esac
shift
name=${profile##*/}
[ -n "$name" ] || unknown "morvane.sh: the profile path names a folder"

home=$(mktemp -d "${TMPDIR:-/tmp}/morvane-zabbix.XXXXXX") || unknown "morvane.sh: no private folder for the run"
trap 'rm -rf "$home"' EXIT
trap 'exit 1' HUP INT TERM
if ! { : >"$home/Morvane.Json" && ln -s "$profile" "$home/$name"; }; then
  unknown "morvane.sh: no private folder for the run"
fi

output=$(cd "$home" && timeout -k 2 "$BOUND" "$MORVANE" "$name" "$@" 2>/dev/null)
status=$?
if [ -n "$output" ]; then
  printf '%s\n' "$output"
elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  unknown "morvane.sh: the run did not end within $BOUND s"
else
  unknown "morvane.sh: the program gave no output (exit status $status)"
fi
