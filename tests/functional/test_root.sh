# Sourced first by a test whose fakes the program must trust: it trusts the League root it is
# built with, whose key only Riot has, so the test trusts its fakes through the system's roots
# instead. In a mount namespace of its own it adds a root of its own (CORVANTIS_TEST_ROOT/
# root.pem, with root.key) to the system bundle; the fakes name 127.0.0.1 in their certificates.
# In a PID namespace of its own no other test's fake clients show in /proc.
source "$(dirname "${BASH_SOURCE[0]}")/own_processes.sh"
set -euo pipefail
if [ -z "${CORVANTIS_TEST_ROOT:-}" ]; then
  CORVANTIS_TEST_ROOT=$(mktemp -d)
  export CORVANTIS_TEST_ROOT
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=Corvantis Test System Root" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$CORVANTIS_TEST_ROOT/root.key" -out "$CORVANTIS_TEST_ROOT/root.pem" 2>/dev/null
  cat /etc/ssl/certs/ca-certificates.crt "$CORVANTIS_TEST_ROOT/root.pem" >"$CORVANTIS_TEST_ROOT/bundle.crt"
  mount --bind "$CORVANTIS_TEST_ROOT/bundle.crt" /etc/ssl/certs/ca-certificates.crt
fi
