# Sourced first by a test that needs a PID namespace of its own: no other test's processes show
# in /proc, and whatever the test's programs start (a desktop's bus-activated services too)
# ends with it.
if [ -z "${CORVANTIS_OWN_PROCESSES:-}" ]; then
  export CORVANTIS_OWN_PROCESSES=1
  isolate=(unshare --mount --pid --fork --mount-proc)
  [ "$(id -u)" -eq 0 ] || isolate=(unshare --mount --pid --fork --mount-proc --map-root-user)
  # Two commands keep bash from becoming the namespace's first process (which ignores signals
  # it has no handler for, so a time-out could not end the test). The namespace's end kills what
  # is left in it, so the X server is given a moment to remove its lock and socket files first.
  exec "${isolate[@]}" bash -c 'bash "$0" "$@"; status=$?
    for _ in {1..50}; do pgrep -x Xvfb >/dev/null || break; sleep 0.1; done
    exit $status' "$0" "$@"
fi
